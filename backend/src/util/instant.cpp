#include "util/instant.hpp"

#include <chrono>
#include <cstdio>

namespace vk {
namespace {

// Days since the epoch of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool digits(std::size_t count, unsigned& out) {
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
        return false;
      }
      out = out * 10 + static_cast<unsigned>(text_[pos_++] - '0');
    }
    return true;
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool peek_digit() const {
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skip() { ++pos_; }
  bool only_blanks_left() const {
    for (std::size_t i = pos_; i < text_.size(); ++i) {
      if (text_[i] != ' ') {
        return false;
      }
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Instant> parse_instant(std::string_view text) {
  Cursor in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!in.digits(4, year) || !in.take('-') || !in.digits(2, month) || !in.take('-') ||
      !in.digits(2, day)) {
    return std::nullopt;
  }
  if (!in.take('T') && !in.take('t') && !in.take(' ')) {
    return std::nullopt;
  }
  if (!in.digits(2, hour) || !in.take(':') || !in.digits(2, minute) || !in.take(':') ||
      !in.digits(2, second)) {
    return std::nullopt;
  }
  std::int32_t nanos = 0;
  if (in.take('.')) {
    if (!in.peek_digit()) {
      return std::nullopt;
    }
    int counted = 0;
    while (in.peek_digit()) {
      unsigned digit = 0;
      in.digits(1, digit);
      if (counted < 9) {
        nanos = nanos * 10 + static_cast<std::int32_t>(digit);
        ++counted;
      }
    }
    for (; counted < 9; ++counted) {
      nanos *= 10;
    }
  }
  std::int64_t offset_seconds = 0;
  if (in.take('Z') || in.take('z')) {
  } else if (in.peek() == '+' || in.peek() == '-') {
    const bool negative = in.peek() == '-';
    in.skip();
    unsigned oh = 0, om = 0;
    if (!in.digits(2, oh) || !in.take(':') || !in.digits(2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_seconds = (negative ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (!in.only_blanks_left()) {
    return std::nullopt;
  }
  // A leap second (60) is read as the last second of its minute.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (second == 60) {
    second = 59;
  }
  const std::int64_t days = days_from_civil(year, month, day);
  const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  return Instant{local - offset_seconds, nanos};
}

std::string format_instant(Instant instant) {
  std::int64_t days = instant.seconds / 86400;
  std::int64_t rest = instant.seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const Civil date = civil_from_days(days);
  char buffer[64];
  const auto year = static_cast<long long>(date.year);
  int n = date.year >= 0 && date.year <= 9999
              ? std::snprintf(buffer, sizeof buffer, "%04lld", year)
              : std::snprintf(buffer, sizeof buffer, "%+05lld", year);
  n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n),
                     "-%02u-%02uT%02lld:%02lld:%02lld", date.month, date.day,
                     static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                     static_cast<long long>(rest % 60));
  std::string out(buffer, static_cast<std::size_t>(n));
  if (instant.nanos != 0) {
    char fraction[16];
    if (instant.nanos % 1'000'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03d", instant.nanos / 1'000'000);
    } else if (instant.nanos % 1000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06d", instant.nanos / 1000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09d", instant.nanos);
    }
    out += fraction;
  }
  out += 'Z';
  return out;
}

Instant now_instant() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return Instant{nanos / 1'000'000'000, static_cast<std::int32_t>(nanos % 1'000'000'000)};
}

Instant from_unix_seconds(std::int64_t seconds) {
  return Instant{seconds, 0};
}

}  // namespace vk
