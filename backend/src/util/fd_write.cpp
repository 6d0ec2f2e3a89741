/*
 * Writes a whole buffer with repeated write calls, resuming after partial writes and after EINTR.
 */
#include "util/fd_write.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vk {

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A write of zero bytes would repeat forever, so it fails with ENOSPC.
      if (n == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vk
