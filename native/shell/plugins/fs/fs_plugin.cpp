#include "plugins/fs/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>

#include <asio/post.hpp>

#include "plugins/common/call.hpp"
#include "plugins/common/write_all.hpp"
#include "shell/runtime.hpp"

namespace shell::plugins {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Result = std::variant<json, std::string>;

// One call's view of its arguments and scopes.
struct Request {
  const FsAccess& access;
  std::vector<PathScope> scopes;
  const json& args;
  fs::path base;

  std::variant<fs::path, std::string> path(const char* key) const {
    const auto text = text_member(args, key);
    if (!text) {
      return std::string("missing text argument \"") + key + "\"";
    }
    return access.check(*text, scopes, base);
  }
};

std::string os_error(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

Result read_bytes(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return os_error("failed to open", path.string(), errno);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return os_error("failed to read", path.string(), err);
    }
    if (n == 0) {
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return json(nullptr);
}

Result write_bytes(const fs::path& path, std::string_view bytes, bool append, bool create) {
  // O_NOFOLLOW: the checked path holds no link; one planted since then is not followed.
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  if (create) {
    flags |= O_CREAT;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    return os_error("failed to open", path.string(), errno);
  }
  if (const int err = write_all(fd, bytes); err != 0) {
    ::close(fd);
    return os_error("failed to write", path.string(), err);
  }
  if (::close(fd) != 0) {
    return os_error("failed to write", path.string(), errno);
  }
  return json(nullptr);
}

#define VK_CHECKED_PATH(var, request, key)                        \
  auto var##_checked = (request).path(key);                       \
  if (auto* refusal = std::get_if<std::string>(&var##_checked)) { \
    return *refusal;                                              \
  }                                                               \
  const fs::path& var = std::get<fs::path>(var##_checked)

Result read_text_file(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::string text;
  if (auto result = read_bytes(path, text); std::holds_alternative<std::string>(result)) {
    return result;
  }
  try {
    json value = std::move(text);
    static_cast<void>(value.dump());  // throws on text that is not UTF-8
    return value;
  } catch (const json::type_error&) {
    return "file is not valid UTF-8 text: " + path.string();
  }
}

Result read_file(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::string bytes;
  if (auto result = read_bytes(path, bytes); std::holds_alternative<std::string>(result)) {
    return result;
  }
  json out = json::array();
  for (const char c : bytes) {
    out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

Result write_text_file(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  const auto contents = text_member(r.args, "contents");
  if (!contents) {
    return std::string("missing text argument \"contents\"");
  }
  const auto& options = options_member(r.args);
  return write_bytes(path, *contents, bool_member(options, "append"),
                     bool_member(options, "create", true));
}

Result exists(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::error_code ec;
  return json(fs::exists(path, ec));
}

Result stat(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return os_error("failed to stat", path.string(), errno);
  }
  const auto ms = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  return json{{"isFile", S_ISREG(st.st_mode)},
              {"isDirectory", S_ISDIR(st.st_mode)},
              {"isSymlink", S_ISLNK(st.st_mode)},
              {"size", static_cast<std::uint64_t>(st.st_size)},
              {"mtime", ms(st.st_mtim)},
              {"atime", ms(st.st_atim)},
              {"readonly", (st.st_mode & S_IWUSR) == 0}};
}

Result mkdir(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::error_code ec;
  if (bool_member(options_member(r.args), "recursive")) {
    fs::create_directories(path, ec);
  } else {
    fs::create_directory(path, ec);
    if (!ec && !fs::is_directory(path)) {
      ec = std::make_error_code(std::errc::file_exists);
    }
  }
  if (ec) {
    return "failed to create folder " + path.string() + ": " + ec.message();
  }
  return json(nullptr);
}

Result read_dir(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::error_code ec;
  std::map<std::string, json> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    entries[it->path().filename().string()] = json{{"name", it->path().filename().string()},
                                                   {"isDirectory", fs::is_directory(status)},
                                                   {"isFile", fs::is_regular_file(status)},
                                                   {"isSymlink", fs::is_symlink(status)}};
  }
  if (ec) {
    return "failed to read folder " + path.string() + ": " + ec.message();
  }
  json out = json::array();
  for (auto& [name, entry] : entries) {
    out.push_back(std::move(entry));
  }
  return out;
}

Result remove(const Request& r) {
  VK_CHECKED_PATH(path, r, "path");
  std::error_code ec;
  if (bool_member(options_member(r.args), "recursive")) {
    if (fs::remove_all(path, ec) == 0 && !ec) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
  } else if (!fs::remove(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) {
    return "failed to remove " + path.string() + ": " + ec.message();
  }
  return json(nullptr);
}

Result rename(const Request& r) {
  VK_CHECKED_PATH(from, r, "oldPath");
  VK_CHECKED_PATH(to, r, "newPath");
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    return "failed to rename " + from.string() + ": " + ec.message();
  }
  return json(nullptr);
}

Result copy_file(const Request& r) {
  VK_CHECKED_PATH(from, r, "fromPath");
  VK_CHECKED_PATH(to, r, "toPath");
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    return "failed to copy " + from.string() + ": " + ec.message();
  }
  return json(nullptr);
}

#undef VK_CHECKED_PATH

const std::map<std::string_view, Result (*)(const Request&)>& commands() {
  static const std::map<std::string_view, Result (*)(const Request&)> table{
      {"read_text_file", read_text_file},
      {"read_file", read_file},
      {"write_text_file", write_text_file},
      {"exists", exists},
      {"stat", stat},
      {"lstat", stat},
      {"mkdir", mkdir},
      {"read_dir", read_dir},
      {"remove", remove},
      {"rename", rename},
      {"copy_file", copy_file}};
  return table;
}

}  // namespace

FsPlugin::FsPlugin(const Capability& capability, std::shared_ptr<PickedPaths> picked,
                   std::optional<UserFolders> folders)
    : capability_(capability), picked_(std::move(picked)), folders_(std::move(folders)) {}

std::optional<std::string> FsPlugin::setup(PluginHost& host) {
  host_ = &host;
  access_ = std::make_shared<const FsAccess>(folders_ ? *folders_ : user_folders(host.data_dir()),
                                             picked_);
  return std::nullopt;
}

bool FsPlugin::handle(PluginCall call) {
  const auto it = commands().find(call.command);
  if (it == commands().end()) {
    return false;
  }
  if (!access_) {
    reply_error(call.responder, "the fs plugin is not set up");
    return true;
  }
  auto scopes = scopes_for(capability_, "plugin:fs|" + call.command);
  asio::post(Runtime::instance().context(), [access = access_, scopes = std::move(scopes),
                                             fn = it->second, call = std::move(call)]() mutable {
    const json& args = arguments_object(call);
    fs::path base;
    if (const auto dir = text_member(options_member(args), "baseDir")) {
      base = access->folder_of(*dir);
      if (base.empty()) {
        reply_error(call.responder, "unknown base folder: " + *dir);
        return;
      }
    }
    const Request request{*access, std::move(scopes), args, base};
    auto result = fn(request);
    if (auto* value = std::get_if<json>(&result)) {
      reply_value(call.responder, *value);
    } else {
      reply_error(call.responder, std::get<std::string>(result));
    }
  });
  return true;
}

}  // namespace shell::plugins
