#include "plugins/common/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace shell::plugins {

vk::Expected<void> spawn_detached(const std::vector<std::string>& argv_text) {
  if (argv_text.empty()) {
    return vk::Failure{"no program to start"};
  }
  std::vector<std::string> copy = argv_text;
  std::vector<char*> argv;
  for (auto& arg : copy) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  // The host ignores SIGPIPE; the program started gets the default back, as from a shell.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int err = 0;
  // Another thread's fork may briefly hold a just-written program open ("text file busy").
  for (int attempt = 0; attempt < 20; ++attempt) {
    err = posix_spawn(&pid, copy.front().c_str(), &actions, &attr, argv.data(), environ);
    if (err != ETXTBSY) {
      break;
    }
    ::usleep(50000);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    return vk::Failure{std::strerror(err)};
  }
  return {};
}

}  // namespace shell::plugins
