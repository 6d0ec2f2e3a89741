#pragma once

#include <string_view>

namespace vk {

// Writes all of `text` to `fd`, again after a signal; false on failure with errno set (ENOSPC
// when the descriptor takes no more bytes, EPIPE once a pipe's reader is gone).
bool write_all(int fd, std::string_view text);

}  // namespace vk
