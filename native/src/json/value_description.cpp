/*
 * Builds the error texts for call arguments of the wrong type or value. describe names a value by
 * its kind and, for scalars, by its text. quote_for_message quotes strings, reading them one UTF-8
 * sequence at a time and escaping what would not print. invalid_type and invalid_value join such a
 * description with the name of what was expected.
 */
#include "json/value_description.hpp"

#include <cstdio>

#include "base/utf8.hpp"
#include "json/json_text.hpp"

namespace vk::json {
namespace {

void append_code_point_escape(std::string& out, char32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code_point));
  out += buffer;
}

}  // namespace

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Sequence sequence = utf8::read(text, i);
    const std::size_t length = sequence.length;
    const char32_t code_point = sequence.code_point;
    if (!sequence.valid) {
      // A byte that is no UTF-8: shown by its value so the message stays readable text.
      append_code_point_escape(out, static_cast<unsigned char>(text[i]));
      // Moves on by one byte only, so the next sequence is tried from the following byte.
      ++i;
      continue;
    }
    switch (code_point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        // C0 and C1 controls, the line and paragraph separators and the byte order mark are
        // escaped. Every other valid sequence is copied as its original bytes.
        if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0) ||
            code_point == 0x2028 || code_point == 0x2029 || code_point == 0xFEFF) {
          append_code_point_escape(out, code_point);
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      // Written through format_float: 2.0 shows as "2.0" and 1e20 as "1e20".
      return "floating point `" + format_float(value.get<double>()) + "`";
    case Type::string:
      return "string " + quote_for_message(value.get_ref<const std::string&>());
    case Type::array:
    // Binary values, which also carry written JSON text, are named like arrays.
    case Type::binary:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "null";
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

}  // namespace vk::json
