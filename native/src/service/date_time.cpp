/*
 * Parses RFC 3339 text with a small cursor class. Each of its steps consumes input or records a
 * failure text, and the steps are chained with && so that parsing stops at the first mismatch.
 * parse_rfc3339 reads the fields in a fixed order, checks the day against the month's length only
 * after the whole text is read, and subtracts the offset from the local seconds. Formatting is
 * handed to calendar::format_utc.
 */
#include "service/date_time.hpp"

#include "base/calendar.hpp"

namespace vk {
namespace {

constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";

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
      // Example: "07" reads 0, then 0*10+7 = 7.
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
    // The ternary lets a range check chain with && like the reading steps.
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
    // The first fraction digit is worth 100,000,000 ns, so ".5" gives 500,000,000. After nine
    // digits the scale reaches 0, and any later digits add nothing.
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
      // After a u, only "UTC" in full is accepted: "U" alone fails as too short, and "Ux" fails as
      // invalid.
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
    // Example: "-07:30" gives (7*60+30)*60 = 27000, which becomes -27000.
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
    // Only a space counts as a blank, so a tab fails as trailing input.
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
  // Stays empty until a step fails; the chaining stops at that step, so the first failure is the
  // one kept.
  std::string_view failure_;
};

}  // namespace

Expected<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanoseconds = 0;
  std::int64_t offset_seconds = 0;
  // The day is first checked against 1 to 31, then against the month's length for that year once
  // the whole text is read. So "2023-02-30T00:00:00Z" fails as out of range only after the offset
  // and the end have been accepted.
  const bool read =
      in.digits(4, year) && in.one_of("-") && in.digits(2, month) && in.within(month, 1, 12) &&
      in.one_of("-") && in.digits(2, day) && in.within(day, 1, 31) && in.one_of("Tt ") &&
      in.digits(2, hour) && in.within(hour, 0, 23) && in.one_of(":") && in.digits(2, minute) &&
      in.within(minute, 0, 59) && in.one_of(":") && in.digits(2, second) &&
      in.within(second, 0, 59) && in.fraction(nanoseconds) && in.offset(offset_seconds) &&
      in.end() && in.within(day, 1, calendar::days_in_month(year, month));
  if (!read) {
    return Failure{in.failure()};
  }
  // The local time is shifted to UTC by subtracting the offset: with +07:00, 17:00 local becomes
  // 10:00 UTC.
  const std::int64_t local_seconds = calendar::days_from_date({year, month, day}) * 86400 +
                                     static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second;
  return DateTime{local_seconds - offset_seconds, nanoseconds};
}

std::string format_rfc3339(const DateTime& instant) {
  // Both fields are passed to calendar::format_utc unchanged.
  return calendar::format_utc(instant.seconds, instant.nanoseconds);
}

}  // namespace vk
