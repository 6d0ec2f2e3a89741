/*
 * Parses RFC 3339 text into an Instant with a one-pass Cursor and formats instants back through
 * the calendar helpers. The parse reads date, separator, time, fraction and offset in strict order
 * and rejects any missing piece. Only then are the field ranges checked, and local seconds less
 * the offset give UTC.
 */
#include "util/instant.hpp"

#include <chrono>

#include "base/calendar.hpp"

namespace vk {
namespace {

// A read position over the text; each method reads or tests at pos_ and moves it only past what it
// accepts.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  // Reads exactly count digits into out; on a short or non-digit input it answers false, with the
  // digits before already consumed.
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
  // The fraction is scaled to nine digits: '.5' reads 5, then gains eight zeros to 500000000 ns;
  // digits past the ninth are read but dropped.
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
    // '-05:30' gives -(5*3600 + 30*60) = -19800, and subtracting it moves the local time forward
    // to UTC.
    offset_seconds = (negative ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // Only spaces may follow the offset.
  if (!in.only_blanks_left()) {
    return std::nullopt;
  }
  // A leap second (60) is read as the last second of its minute.
  if (month < 1 || month > 12 || day < 1 || day > calendar::days_in_month(year, month) ||
      hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  if (second == 60) {
    second = 59;
  }
  const std::int64_t days = calendar::days_from_date({year, month, day});
  const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  return Instant{local - offset_seconds, nanos};
}

std::string format_instant(Instant instant) {
  return calendar::format_utc(instant.seconds, static_cast<std::uint32_t>(instant.nanos));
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
