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

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  char peek() const { return text_[position_]; }
  void skip() { ++position_; }

  // Exactly `count` digits; the failure text when they are not there.
  std::string_view digits(std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end()) {
        return kTooShort;
      }
      if (!is_digit(peek())) {
        return kInvalid;
      }
      value = value * 10 + static_cast<unsigned>(peek() - '0');
      skip();
    }
    return {};
  }

  // One character of `accepted`.
  std::string_view one_of(std::string_view accepted) {
    if (at_end()) {
      return kTooShort;
    }
    if (accepted.find(peek()) == std::string_view::npos) {
      return kInvalid;
    }
    skip();
    return {};
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

#define VK_TRY(expression)                          \
  do {                                              \
    const std::string_view failure_ = (expression); \
    if (!failure_.empty()) {                        \
      return Failure{std::string(failure_)};        \
    }                                               \
  } while (false)

}  // namespace

Expected<DateTime> parse_rfc3339(std::string_view text) {
  Cursor in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  VK_TRY(in.digits(4, year));
  VK_TRY(in.one_of("-"));
  VK_TRY(in.digits(2, month));
  if (month < 1 || month > 12) {
    return Failure{std::string(kOutOfRange)};
  }
  VK_TRY(in.one_of("-"));
  VK_TRY(in.digits(2, day));
  if (day < 1 || day > 31) {
    return Failure{std::string(kOutOfRange)};
  }
  VK_TRY(in.one_of("Tt "));
  VK_TRY(in.digits(2, hour));
  if (hour > 23) {
    return Failure{std::string(kOutOfRange)};
  }
  VK_TRY(in.one_of(":"));
  VK_TRY(in.digits(2, minute));
  if (minute > 59) {
    return Failure{std::string(kOutOfRange)};
  }
  VK_TRY(in.one_of(":"));
  VK_TRY(in.digits(2, second));
  if (second > 59) {
    return Failure{std::string(kOutOfRange)};
  }

  std::uint32_t nanoseconds = 0;
  if (!in.at_end() && in.peek() == '.') {
    in.skip();
    if (in.at_end()) {
      return Failure{std::string(kTooShort)};
    }
    if (!is_digit(in.peek())) {
      return Failure{std::string(kInvalid)};
    }
    std::uint32_t scale = 100'000'000;
    while (!in.at_end() && is_digit(in.peek())) {
      nanoseconds += static_cast<std::uint32_t>(in.peek() - '0') * scale;
      scale /= 10;  // reaches 0 after the ninth digit: later digits are read and ignored
      in.skip();
    }
  }

  std::int64_t offset_seconds = 0;
  if (in.at_end()) {
    return Failure{std::string(kTooShort)};
  }
  const char sign = in.peek();
  if (lower(sign) == 'z') {
    in.skip();
  } else if (lower(sign) == 'u') {
    in.skip();
    for (char expected : std::string_view("tc")) {
      if (in.at_end()) {
        return Failure{std::string(kTooShort)};
      }
      if (lower(in.peek()) != expected) {
        return Failure{std::string(kInvalid)};
      }
      in.skip();
    }
  } else if (sign == '+' || sign == '-') {
    in.skip();
    unsigned offset_hours = 0, offset_minutes = 0;
    VK_TRY(in.digits(2, offset_hours));
    VK_TRY(in.one_of(":"));
    VK_TRY(in.digits(2, offset_minutes));
    if (offset_hours > 23 || offset_minutes > 59) {
      return Failure{std::string(kOutOfRange)};
    }
    offset_seconds = (static_cast<std::int64_t>(offset_hours) * 60 + offset_minutes) * 60;
    if (sign == '-') {
      offset_seconds = -offset_seconds;
    }
  } else {
    return Failure{std::string(kInvalid)};
  }
  while (!in.at_end() && in.peek() == ' ') {
    in.skip();
  }
  if (!in.at_end()) {
    return Failure{std::string(kTrailing)};
  }
  if (day > days_in_month(year, month)) {
    return Failure{std::string(kOutOfRange)};
  }

  const std::int64_t local_seconds = days_from_civil(year, month, day) * 86400 +
                                     static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second;
  return DateTime{local_seconds - offset_seconds, nanoseconds};
}

#undef VK_TRY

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
