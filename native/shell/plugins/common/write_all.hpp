#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace shell::plugins {

// Writes every byte to fd; 0 on success, else the errno of the failed write.
inline int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace shell::plugins
