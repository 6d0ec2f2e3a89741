#pragma once

#include <string>
#include <string_view>

namespace net {

// Percent-encodes every byte except the RFC 3986 unreserved ones (letters,
// digits, "-", ".", "_", "~"), so the text stays one path segment or one query
// value whatever it holds.
std::string percent_encode(std::string_view text);

}  // namespace net
