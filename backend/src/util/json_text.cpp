#include "util/json_text.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace vk::json_text {
namespace {

// 0: copied as it is; 1: escaped; 2: part of a multi-byte sequence, checked as UTF-8.
constexpr std::array<unsigned char, 256> kNeeds = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    table[c] = c >= 0x80 ? 2 : (c < 0x20 || c == '"' || c == '\\') ? 1 : 0;
  }
  return table;
}();

}  // namespace

void append_string(std::string& out, std::string_view text) {
  unsigned needs = 0;
  for (const char c : text) {
    needs |= kNeeds[static_cast<unsigned char>(c)];
  }
  if (needs == 0) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  if ((needs & 2) != 0 && !utf8::is_valid(text)) {
    // Rare: the same replacement as the writer of JSON values.
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kNeeds[byte] != 1) {
      continue;
    }
    out.append(text, run, i - run);
    run = i + 1;
    char escape = 0;
    switch (byte) {
      case '"':
        escape = '"';
        break;
      case '\\':
        escape = '\\';
        break;
      case '\b':
        escape = 'b';
        break;
      case '\f':
        escape = 'f';
        break;
      case '\n':
        escape = 'n';
        break;
      case '\r':
        escape = 'r';
        break;
      case '\t':
        escape = 't';
        break;
      default:
        break;
    }
    if (escape != 0) {
      const char form[] = {'\\', escape};
      out.append(form, sizeof form);
    } else {
      const char form[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(form, sizeof form);
    }
  }
  out.append(text, run);
  out += '"';
}

void append_integer(std::string& out, std::int64_t value) {
  std::array<char, 24> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  out.append(buffer.data(), end);
}

}  // namespace vk::json_text
