/*
 * Turns %XX escapes, and optionally '+', back into bytes. The strict form refuses a bad escape,
 * and the lenient form keeps it as written. Both public functions go through decode and differ
 * only in the strict flag and the rule for plus signs.
 */
#include "base/percent.hpp"

namespace vk {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The decoded text, or nothing at the first bad escape when `strict`.
std::optional<std::string> decode(std::string_view text, bool plus_is_blank, bool strict) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // i + 2 < size makes sure both digits exist; "100%" or "%4" at the end gives -1 for both.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      if (strict) {
        return std::nullopt;
      }
    }
    // In lenient mode a '%' from a bad escape falls through to here and is copied. Only a literal
    // '+' becomes a blank, so "%2B" still decodes to a plus sign.
    out += c == '+' && plus_is_blank ? ' ' : c;
  }
  return out;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_blank) {
  return decode(text, plus_is_blank, true);
}

std::string percent_decode_lenient(std::string_view text) {
  // Never empty here, because decode returns nothing only when strict.
  return *decode(text, false, false);
}

}  // namespace vk
