#pragma once

#include <optional>
#include <string_view>

namespace net {

// The standard reason phrase of an HTTP status code, or nothing for a code
// that has none (the phrase a server sends is not trusted or used).
std::optional<std::string_view> standard_reason(long code);

// The standard phrase, or "<unknown status code>".
std::string_view reason_or_unknown(long code);

}  // namespace net
