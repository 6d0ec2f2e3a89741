// The RFC 3339 reader: whatever it accepts, the writer writes, and that text reads back
// to the same instant when its year has four digits (an offset can carry 9999-12-31 into
// year 10000, which the writer gives a sign and RFC 3339 has no form for).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "service/date_time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto instant = vk::parse_rfc3339(text);
  if (!instant) {
    FUZZ_CHECK(!instant.error().text.empty());
    return 0;
  }
  FUZZ_CHECK(instant.value().nanoseconds < 1'000'000'000u);
  const auto written = vk::format_rfc3339(instant.value());
  if (written.starts_with("+") || written.starts_with("-")) {
    return 0;
  }
  const auto again = vk::parse_rfc3339(written);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == instant.value());
  return 0;
}
