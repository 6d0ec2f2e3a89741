#pragma once
// UTC instants as the API exchanges them: RFC 3339 text in, "…Z" text out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

struct Instant {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    // 0 .. 999'999'999

  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// Reads "YYYY-MM-DD(T|t| )HH:MM:SS[.fraction](Z|z|±HH:MM)" with blanks allowed after the
// offset; nothing on failure.
std::optional<Instant> parse_instant(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z", the shortest fraction that keeps the value.
std::string format_instant(Instant instant);

Instant now_instant();
Instant from_unix_seconds(std::int64_t seconds);

}  // namespace vk
