#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace vk {

// An instant in UTC with nanosecond resolution; the offset it was read with is not kept.
struct DateTime {
  std::int64_t seconds = 0;       // since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;  // 0 to 999,999,999
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// RFC 3339 with a required offset: "2024-05-01T17:00:00.5+07:00". Also accepted: "t" or a
// blank between date and time, "z" and "UTC" (any case) as offsets, blanks at the end, and
// fraction digits past the ninth (ignored). The failure texts are the ones the page sees:
// "premature end of input", "input contains invalid characters", "trailing input",
// "input is out of range".
Expected<DateTime> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDThh:mm:ss[.fff|.ffffff|.fffffffff]Z"; a year outside 0 to 9999 carries its sign.
std::string format_rfc3339(const DateTime& instant);

}  // namespace vk
