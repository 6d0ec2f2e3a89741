#include "json/json_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vk::json {
namespace {

// Deeper nesting is refused when reading: copying or writing such a value recurses as deep
// and would overflow the stack.
constexpr int kMaxDepth = 512;

// Decimal digits and exponent of the shortest round-trip form: value = d.ddd x 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal shortest_decimal(double value) {
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific);
  (void)ec;  // 64 characters always hold a double in scientific form
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  Decimal decimal;
  if (!text.empty() && text.front() == '-') {
    decimal.negative = true;
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      decimal.digits.push_back(c);
    }
  }
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.exponent);
  return decimal;
}

}  // namespace

std::string format_float(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  if (value == 0.0) {
    return std::signbit(value) ? "-0.0" : "0.0";
  }
  const Decimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  const auto digit_count = static_cast<int>(d.digits.size());
  if (d.exponent >= -5 && d.exponent < 16) {
    if (d.exponent >= 0) {
      const int integer_digits = d.exponent + 1;
      if (digit_count <= integer_digits) {
        out += d.digits;
        out.append(static_cast<std::size_t>(integer_digits - digit_count), '0');
        out += ".0";
      } else {
        out.append(d.digits, 0, static_cast<std::size_t>(integer_digits));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(integer_digits));
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
      out += d.digits;
    }
    return out;
  }
  out += d.digits.front();
  if (digit_count > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += std::to_string(d.exponent);
  return out;
}

void append_string(std::string& out, std::string_view text) {
  // nlohmann's serializer gives the standard escaping; replacing bad UTF-8 keeps this total.
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Type::number_float:
      out += format_float(value.get<double>());
      return;
    case Type::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Type::binary:
      out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) {
          out += ',';
        }
        first = false;
        append(out, element);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) {
          out += ',';
        }
        first = false;
        append_string(out, key);
        out += ':';
        append(out, member);
      }
      out += '}';
      return;
    }
  }
}

std::string write(const nlohmann::json& value) {
  std::string out;
  append(out, value);
  return out;
}

Expected<nlohmann::json> parse(std::string_view text) {
  struct TooDeep {};
  const auto limit_depth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text, limit_depth);
  } catch (const TooDeep&) {
    return Failure{"nested more than " + std::to_string(kMaxDepth) + " levels deep"};
  } catch (const nlohmann::json::exception& error) {
    // parse_error for bad text, out_of_range for a number too large for a double (1e400)
    return Failure{error.what()};
  }
}

}  // namespace vk::json
