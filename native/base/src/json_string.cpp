#include "base/json_string.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace vk::json_string {
namespace {

// What each byte below 0x80 needs in a JSON string: 0 nothing, 'u' the \u00xx form,
// another letter the short escape "\<letter>".
constexpr std::array<char, 128> kEscapes = [] {
  std::array<char, 128> table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = 'u';
  }
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// What each byte asks of a JSON string: 0 nothing, 1 an escape, 2 a check that the text is
// well-formed UTF-8.
constexpr std::array<unsigned char, 256> kByteNeeds = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    table[byte] = byte >= 0x80 ? 2 : (kEscapes[byte] != 0 ? 1 : 0);
  }
  return table;
}();

}  // namespace

void append(std::string& out, std::string_view text) {
  append(out, {}, text, {});
}

void append(std::string& out, std::string_view before, std::string_view text,
            std::string_view after) {
  unsigned needs = 0;
  for (const char c : text) {
    needs |= kByteNeeds[static_cast<unsigned char>(c)];
  }
  if (needs == 0) {
    const std::size_t at = out.size();
    out.resize(at + before.size() + text.size() + after.size() + 2);
    char* cursor = out.data() + at;
    cursor = std::copy(before.begin(), before.end(), cursor);
    *cursor++ = '"';
    cursor = std::copy(text.begin(), text.end(), cursor);
    *cursor++ = '"';
    std::copy(after.begin(), after.end(), cursor);
    return;
  }
  out += before;
  if ((needs & 2) != 0 && !utf8::is_valid(text)) {
    // Rare: nlohmann's serializer decides which bytes U+FFFD stands in for.
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += after;
    return;
  }
  out += '"';
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escape = byte < 0x80 ? kEscapes[byte] : '\0';
    if (escape == 0) {
      continue;
    }
    out.append(text, run, i - run);
    run = i + 1;
    if (escape == 'u') {
      const char form[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(form, sizeof form);
    } else {
      const char form[] = {'\\', escape};
      out.append(form, sizeof form);
    }
  }
  out.append(text, run);
  out += '"';
  out += after;
}

}  // namespace vk::json_string
