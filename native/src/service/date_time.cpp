#include "service/date_time.hpp"

#include <cstdio>

namespace vk {
namespace {

constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithms).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year =
      static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the text from left to right. Each step returns false and keeps the failure text
// when the text does not fit, so the steps chain with && and the first failure wins.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string failure() const { return std::string(failure_); }

  // Exactly `count` digits.
  bool digits(std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end()) {
        return fail(kTooShort);
      }
      if (!is_digit(peek())) {
        return fail(kInvalid);
      }
      value = value * 10 + static_cast<unsigned>(peek() - '0');
      skip();
    }
    return true;
  }

  // One character out of `accepted`.
  bool one_of(std::string_view accepted) {
    if (at_end()) {
      return fail(kTooShort);
    }
    if (accepted.find(peek()) == std::string_view::npos) {
      return fail(kInvalid);
    }
    skip();
    return true;
  }

  bool within(unsigned value, unsigned low, unsigned high) {
    return value >= low && value <= high ? true : fail(kOutOfRange);
  }

  // "." and one or more digits, optional; digits past the ninth are read and ignored.
  bool fraction(std::uint32_t& nanoseconds) {
    nanoseconds = 0;
    if (at_end() || peek() != '.') {
      return true;
    }
    skip();
    if (at_end()) {
      return fail(kTooShort);
    }
    if (!is_digit(peek())) {
      return fail(kInvalid);
    }
    std::uint32_t scale = 100'000'000;
    while (!at_end() && is_digit(peek())) {
      nanoseconds += static_cast<std::uint32_t>(peek() - '0') * scale;
      scale /= 10;
      skip();
    }
    return true;
  }

  // "Z", "UTC" (any case) or "+hh:mm" / "-hh:mm", as seconds east of UTC.
  bool offset(std::int64_t& seconds) {
    seconds = 0;
    if (at_end()) {
      return fail(kTooShort);
    }
    const char sign = peek();
    if (lower(sign) == 'z') {
      skip();
      return true;
    }
    if (lower(sign) == 'u') {
      skip();
      return one_of("tT") && one_of("cC");
    }
    if (sign != '+' && sign != '-') {
      return fail(kInvalid);
    }
    skip();
    unsigned hours = 0, minutes = 0;
    if (!(digits(2, hours) && one_of(":") && digits(2, minutes) && within(hours, 0, 23) &&
          within(minutes, 0, 59))) {
      return false;
    }
    seconds = (static_cast<std::int64_t>(hours) * 60 + minutes) * 60;
    if (sign == '-') {
      seconds = -seconds;
    }
    return true;
  }

  // Blanks, then nothing.
  bool end() {
    while (!at_end() && peek() == ' ') {
      skip();
    }
    return at_end() ? true : fail(kTrailing);
  }

 private:
  bool at_end() const { return position_ == text_.size(); }
  char peek() const { return text_[position_]; }
  void skip() { ++position_; }
  bool fail(std::string_view text) {
    failure_ = text;
    return false;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::string_view failure_;
};

}  // namespace

Expected<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanoseconds = 0;
  std::int64_t offset_seconds = 0;
  const bool read =
      in.digits(4, year) && in.one_of("-") && in.digits(2, month) && in.within(month, 1, 12) &&
      in.one_of("-") && in.digits(2, day) && in.within(day, 1, 31) && in.one_of("Tt ") &&
      in.digits(2, hour) && in.within(hour, 0, 23) && in.one_of(":") && in.digits(2, minute) &&
      in.within(minute, 0, 59) && in.one_of(":") && in.digits(2, second) &&
      in.within(second, 0, 59) && in.fraction(nanoseconds) && in.offset(offset_seconds) &&
      in.end() && in.within(day, 1, days_in_month(year, month));
  if (!read) {
    return Failure{in.failure()};
  }
  const std::int64_t local_seconds = days_from_civil(year, month, day) * 86400 +
                                     static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second;
  return DateTime{local_seconds - offset_seconds, nanoseconds};
}

std::string format_rfc3339(const DateTime& instant) {
  std::int64_t days = instant.seconds / 86400;
  std::int64_t second_of_day = instant.seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  const Civil date = civil_from_days(days);
  char year[32];
  if (date.year >= 0 && date.year <= 9999) {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(date.year));
  } else {
    std::snprintf(year, sizeof year, "%+05lld", static_cast<long long>(date.year));
  }
  char rest[64];
  std::snprintf(rest, sizeof rest, "-%02u-%02uT%02u:%02u:%02u", date.month, date.day,
                static_cast<unsigned>(second_of_day / 3600),
                static_cast<unsigned>(second_of_day / 60 % 60),
                static_cast<unsigned>(second_of_day % 60));
  std::string out = std::string(year) + rest;
  const std::uint32_t ns = instant.nanoseconds;
  char fraction[16] = "";
  if (ns == 0) {
  } else if (ns % 1'000'000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%03u", ns / 1'000'000);
  } else if (ns % 1'000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%06u", ns / 1'000);
  } else {
    std::snprintf(fraction, sizeof fraction, ".%09u", ns);
  }
  out += fraction;
  out += 'Z';
  return out;
}

}  // namespace vk
