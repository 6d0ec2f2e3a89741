#pragma once

#include <cstddef>

namespace shell {

// The longest message the page may post, in UTF-8 bytes. The largest the application sends
// is the CSV export of a device's history as one write_text_file call: about 300 bytes a
// record once its quotes are escaped, so this holds some 200,000 records. A longer message is
// refused before it is read; vk-invoke takes no longer line.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

}  // namespace shell
