#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace vk::json {

// Readers of one JSON value as a scalar, failing with "invalid type: …, expected …"
// (or "invalid value: …" for a whole number outside the 32-bit range).

// A view of the string's text; `expected` names the type in the failure ("a string").
Expected<std::string_view> read_text(const nlohmann::json& value, std::string_view expected);
Expected<bool> read_bool(const nlohmann::json& value);
// Whole numbers only: 3.0 is a float and refused like 2.5.
Expected<std::int32_t> read_i32(const nlohmann::json& value);
// Any number; a whole one is converted.
Expected<double> read_f64(const nlohmann::json& value);

}  // namespace vk::json
