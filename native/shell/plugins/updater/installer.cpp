/*
 * Turns verified update bytes into a running installer. installer_arguments maps the install mode
 * to its flag and appends the extra arguments. installer_file_name takes a file name from the
 * download URL. start_installer writes the bytes into a new folder with a random name below a
 * given folder and starts the file detached with those arguments. Each failure comes back as a
 * vk::Failure carrying the system error text.
 */
#include "plugins/updater/installer.hpp"

#include "plugins/common/spawn.hpp"
#include "plugins/common/write_all.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace shell::plugins {

std::vector<std::string> installer_arguments(const std::string& install_mode,
                                             const std::vector<std::string>& extra) {
  // quiet gives --quiet, basicUi gives --basic-ui, and any other mode, passive included, gives
  // --passive. For example, passive with extra {"--x"} gives {"--passive", "--x"}.
  std::vector<std::string> args{install_mode == "quiet"     ? "--quiet"
                                : install_mode == "basicUi" ? "--basic-ui"
                                                            : "--passive"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::string installer_file_name(std::string_view url) {
  if (const auto end = url.find_first_of("?#"); end != std::string_view::npos) {
    url = url.substr(0, end);
  }
  const auto slash = url.rfind('/');
  std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
  // A name that is empty, starts with a dot, is longer than 128 characters or holds any character
  // other than letters, digits, dot, dash and underscore is replaced by "installer". A name like
  // .. therefore never reaches the path.
  const bool safe = !name.empty() && name.front() != '.' && name.size() <= 128 &&
                    std::all_of(name.begin(), name.end(), [](unsigned char c) {
                      return std::isalnum(c) || c == '.' || c == '-' || c == '_';
                    });
  return safe ? name : "installer";
}

namespace {

vk::Failure system_error(const std::string& what, int err) {
  return {what + ": " + std::strerror(err)};
}

}  // namespace

vk::Expected<void> start_installer(std::string_view bytes, std::string_view file_name,
                                   const std::vector<std::string>& args, const std::string& below) {
  std::error_code ec;
  // Errors are ignored here; if the folder still does not exist, mkdtemp fails next and reports
  // the cause.
  std::filesystem::create_directories(below, ec);
  std::string folder = (std::filesystem::path(below) / "update-XXXXXX").string();
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with owner-only
  // permissions, so each start gets a new folder.
  if (!::mkdtemp(folder.data())) {
    return system_error("the installer's folder could not be made", errno);
  }
  const std::string path = folder + "/" + std::string(file_name);
  // A new file only this user can touch; it exists only after the bytes were verified.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) {
    return system_error("the installer could not be written", errno);
  }
  if (const int err = write_all(fd, bytes); err != 0) {
    ::close(fd);
    return system_error("the installer could not be written", err);
  }
  // The data is flushed and the descriptor closed before the start, so the program begins from a
  // complete file; a failure here aborts the start.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    return system_error("the installer could not be written", errno);
  }

  // The program's own path becomes argv[0], followed by the mode flag and the extra arguments.
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  if (auto started = spawn_detached(argv); !started) {
    return vk::Failure{"the installer could not be started: " + started.error().text};
  }
  return {};
}

}  // namespace shell::plugins
