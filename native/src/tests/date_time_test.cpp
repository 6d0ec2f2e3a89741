/*
 * Checks that parse_rfc3339 and format_rfc3339 round-trip: accepted inputs, the UTC text written
 * for each, and the exact failure text for each rejected form.
 */
#include "service/date_time.hpp"

#include <gtest/gtest.h>

namespace {

// Offsets are folded into UTC. For example, 17:00+07:00 becomes 10:00Z, and 01:00+02:00 on 1
// January crosses back into the previous year. The fraction is written as 3, 6 or 9 digits,
// whichever is the shortest that holds it. So .5 becomes .500 and .1234 becomes .123400, and
// digits past the ninth are dropped, not rounded. Years outside 0000–9999 carry a sign. Lower-case
// t and z, a space separator and a UTC suffix with trailing blanks are all accepted.
TEST(DateTime, ReadsRfc3339AndWritesUtcWithTheShortestFraction) {
  const struct {
    const char* input;
    const char* written;
  } cases[] = {
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T17:00:00+07:00", "2024-05-01T10:00:00Z"},
      {"2024-05-01T04:30:00-05:30", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.1234Z", "2024-05-01T10:00:00.123400Z"},
      {"2024-05-01T10:00:00.5Z", "2024-05-01T10:00:00.500Z"},
      {"2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001Z"},
      {"2024-05-01T10:00:00.123456789999Z", "2024-05-01T10:00:00.123456789Z"},
      {"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001Z"},
      {"2024-05-01t10:00:00z", "2024-05-01T10:00:00Z"},
      {"2024-05-01 10:00:00UTC", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00utc  ", "2024-05-01T10:00:00Z"},
      {"2024-01-01T01:00:00+02:00", "2023-12-31T23:00:00Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
      {"0000-01-01T00:00:00+01:00", "-0001-12-31T23:00:00Z"},
      {"9999-12-31T23:00:00-02:00", "+10000-01-01T01:00:00Z"},
  };
  for (const auto& c : cases) {
    auto instant = vk::parse_rfc3339(c.input);
    ASSERT_TRUE(instant.ok()) << c.input << ": " << instant.error().text;
    EXPECT_EQ(vk::format_rfc3339(instant.value()), c.written) << c.input;
  }
  // DateTime holds whole seconds and nanoseconds since the epoch, so 1.5 s after the epoch is {1,
  // 500000000}.
  EXPECT_EQ(vk::parse_rfc3339("1970-01-01T00:00:00Z").value(), (vk::DateTime{0, 0}));
  EXPECT_EQ(vk::parse_rfc3339("1970-01-01T00:00:01.5+00:00").value(),
            (vk::DateTime{1, 500'000'000}));
}

// The expected text depends on where reading stops. Input that ends early is a premature end. An
// unexpected character, such as a one-digit month or an offset without its colon, is an invalid
// character. Anything after a complete timestamp is trailing input. Well-formed fields outside
// their calendar or clock range, such as 29 February in a non-leap year or an offset of 24 hours,
// are out of range.
TEST(DateTime, RefusesWithTheFacilityTexts) {
  const struct {
    const char* input;
    const char* failure;
  } cases[] = {
      {"2024-05-01T10:00:00", "premature end of input"},
      {"", "premature end of input"},
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T10:00:00.", "premature end of input"},
      {"2024-05-01T10:00:00+07", "premature end of input"},
      {"2024-05-01T10:00:00UT", "premature end of input"},
      {"2024-05-01X10:00:00Z", "input contains invalid characters"},
      {"2024-5-01T10:00:00Z", "input contains invalid characters"},
      {"2024-05-01T10:00:00.Z", "input contains invalid characters"},
      {"2024-05-01T10:00:00+0700", "input contains invalid characters"},
      {"2024-05-01T10:00:00 Z", "input contains invalid characters"},
      {"2024-05-01T10:00:00Q", "input contains invalid characters"},
      {"2024-05-01T10:00:00Zjunk", "trailing input"},
      {"2024-05-01T10:00:00Z x", "trailing input"},
      {"2024-13-01T00:00:00Z", "input is out of range"},
      {"2024-00-01T00:00:00Z", "input is out of range"},
      {"2024-05-32T00:00:00Z", "input is out of range"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T10:60:00Z", "input is out of range"},
      {"2024-05-01T10:00:61Z", "input is out of range"},
      {"2024-05-01T10:00:00+24:00", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto instant = vk::parse_rfc3339(c.input);
    // ASSERT stops this case before error() is read on a result that parsed.
    ASSERT_FALSE(instant.ok()) << c.input;
    EXPECT_EQ(instant.error().text, c.failure) << c.input;
  }
}

}  // namespace
