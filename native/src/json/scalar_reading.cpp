/*
 * Turns one JSON value into a string view, a bool, a 32-bit integer or a double, or into a Failure
 * whose text comes from value_description. A value of the wrong kind gives invalid_type; only a
 * whole number outside the 32-bit range gives invalid_value.
 */
#include "json/scalar_reading.hpp"

#include <limits>

#include "json/value_description.hpp"

namespace vk::json {

Expected<std::string_view> read_text(const nlohmann::json& value, std::string_view expected) {
  if (!value.is_string()) {
    return Failure{invalid_type(value, expected)};
  }
  // The view points into the string held by `value`, so it stays valid only while that value lives
  // unchanged.
  return std::string_view(value.get_ref<const std::string&>());
}

Expected<bool> read_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) {
    return Failure{invalid_type(value, "a boolean")};
  }
  return value.get<bool>();
}

Expected<std::int32_t> read_i32(const nlohmann::json& value) {
  constexpr std::string_view kExpected = "i32";
  // Non-negative whole numbers are held as unsigned: 3000000000 is past 2147483647 and fails as an
  // invalid value, not as an invalid type.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return Failure{invalid_value(value, kExpected)};
    }
    return static_cast<std::int32_t>(number);
  }
  if (value.is_number_integer()) {
    // Negative whole numbers are checked at both ends: -2147483649 fails as an invalid value.
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
      return Failure{invalid_value(value, kExpected)};
    }
    return static_cast<std::int32_t>(number);
  }
  return Failure{invalid_type(value, kExpected)};
}

Expected<double> read_f64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return static_cast<double>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) {
    return static_cast<double>(value.get<std::int64_t>());
  }
  if (value.is_number_float()) {
    return value.get<double>();
  }
  return Failure{invalid_type(value, "f64")};
}

}  // namespace vk::json
