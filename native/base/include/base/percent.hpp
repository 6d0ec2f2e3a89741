#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk {

// Percent-decoding of one piece of a URL (a path segment, a query key or value). Nothing
// when a "%" is not followed by two hexadecimal digits; in query pieces "+" is a blank.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_blank);

// The same for a path as a browser sends it: a "%" without two hexadecimal digits after
// it stands for itself, and "+" is a plus sign.
std::string percent_decode_lenient(std::string_view text);

}  // namespace vk
