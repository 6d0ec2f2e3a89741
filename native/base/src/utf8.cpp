/*
 * Decodes UTF-8 one sequence at a time, and the validity check and the lossy repair both build on
 * it. read sorts the lead byte into a length, narrows the range allowed for the second byte, and
 * on failure reports how many bytes it got through. is_valid and lossy walk the text by those
 * lengths.
 */
#include "base/utf8.hpp"

namespace vk::utf8 {

Sequence read(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return {1, true, lead};
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  // The bounds of the byte after the lead keep out overlong forms, surrogates and what lies
  // past U+10FFFF; every later byte is 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
    // encode a surrogate.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    // After F0, a second byte below 90 is overlong; after F4, one above 8F goes past U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    // A lone continuation byte, C0, C1 and F5 upward never start a character.
    return {1, false, 0};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) {
      return {k, false, 0};
    }
    const unsigned char next = byte(at + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      // The failing byte is left out of the length, so the next read starts at it: "\xE2\x82x"
      // gives one replacement, then "x".
      return {k, false, 0};
    }
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {length, true, code_point};
}

bool is_valid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const Sequence sequence = read(text, at);
    if (!sequence.valid) {
      return false;
    }
    at += sequence.length;
  }
  return true;
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Sequence sequence = read(text, at);
    if (sequence.valid) {
      out.append(text.substr(at, sequence.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    at += sequence.length;
  }
  return out;
}

}  // namespace vk::utf8
