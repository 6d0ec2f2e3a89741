/*
 * Converts between proleptic Gregorian dates and counts of days where 1970-01-01 is day 0, and
 * writes UTC timestamps. format_utc splits seconds into whole days and a second of the day, turns
 * the days into a date with date_from_days, then prints the date, the time and the shortest
 * fraction of three, six or nine digits.
 */
#include "base/calendar.hpp"

#include <cstdio>

namespace vk::calendar {

bool is_leap_year(std::int64_t year) {
  // The % of C++ keeps the sign of the dividend, so negative years work as well: -4 % 4 is 0, and
  // -100 % 100 is 0, so -100 is not a leap year.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month runs from 1 to 12 and indexes kDays from 0.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// H. Hinnant's civil algorithms: eras of 400 years (146,097 days) from March 1st, so the
// leap day is the last day of its year.
std::int64_t days_from_date(const Date& date) {
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  // Floors toward minus infinity for years before 0: year -1 gives (-400) / 400 = -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year =
      (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 2000-03-01: year 2000, era 5, year_of_era 0, day_of_year 0, so 5 * 146097 - 719468 =
  // 11017; the subtraction makes 1970-01-01 day 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

Date date_from_days(std::int64_t days) {
  days += 719468;
  // Floors for negative day counts, as with years above.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp counts months from March as 0 up to February as 11.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February are the last months of the March-based year, so they belong to the next
  // calendar year.
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string format_utc(std::int64_t seconds, std::uint32_t nanoseconds) {
  // Floor division: -1 gives days 0 and second_of_day -1, and the fix-up turns this into day -1 at
  // 86399 seconds, which is 1969-12-31T23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  const Date date = date_from_days(days);
  char buffer[80];
  const auto year = static_cast<long long>(date.year);
  // Years from 0 to 9999 take four digits; all others take a sign and at least four: 10000 gives
  // "+10000" and -1 gives "-0001".
  int length = date.year >= 0 && date.year <= 9999
                   ? std::snprintf(buffer, sizeof buffer, "%04lld", year)
                   : std::snprintf(buffer, sizeof buffer, "%+05lld", year);
  const auto room = [&] { return sizeof buffer - static_cast<std::size_t>(length); };
  length += std::snprintf(buffer + length, room(), "-%02u-%02uT%02u:%02u:%02u", date.month,
                          date.day, static_cast<unsigned>(second_of_day / 3600),
                          static_cast<unsigned>(second_of_day / 60 % 60),
                          static_cast<unsigned>(second_of_day % 60));
  // The shortest of three widths that loses nothing: 500000000 gives ".500", 123456000 gives
  // ".123456" and 1 gives ".000000001".
  if (nanoseconds == 0) {
    // whole seconds: no fraction
  } else if (nanoseconds % 1'000'000 == 0) {
    length += std::snprintf(buffer + length, room(), ".%03u", nanoseconds / 1'000'000);
  } else if (nanoseconds % 1'000 == 0) {
    length += std::snprintf(buffer + length, room(), ".%06u", nanoseconds / 1'000);
  } else {
    length += std::snprintf(buffer + length, room(), ".%09u", nanoseconds);
  }
  std::string out(buffer, static_cast<std::size_t>(length));
  out += 'Z';
  return out;
}

}  // namespace vk::calendar
