#pragma once
// Percent-decoding of one path segment or one query piece, done on the raw request target so
// that an encoded "/" stays inside its segment.
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// Nothing when a "%" is not followed by two hexadecimal digits. In query pieces "+" is a blank.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_blank);

}  // namespace vk
