#pragma once

#include <cstdint>
#include <string>

namespace vk::calendar {

// A day of the proleptic Gregorian calendar.
struct Date {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to days_in_month
  friend bool operator==(const Date&, const Date&) = default;
};

bool is_leap_year(std::int64_t year);
unsigned days_in_month(std::int64_t year, unsigned month);

// Days since 1970-01-01, and back; a valid date is taken and given.
std::int64_t days_from_date(const Date& date);
Date date_from_days(std::int64_t days);

// The instant as RFC 3339 text in UTC: "YYYY-MM-DDThh:mm:ss[.fff|.ffffff|.fffffffff]Z", the
// shortest of those fractions that keeps the value; a year outside 0 to 9999 carries its sign.
// `nanoseconds` is below 1,000,000,000.
std::string format_utc(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace vk::calendar
