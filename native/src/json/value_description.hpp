#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vk::json {

// How a value found in a call's arguments is named in an error text: "null",
// "boolean `true`", "integer `5`", "floating point `2.5`", "string \"a\"",
// "sequence", "map".
std::string describe(const nlohmann::json& value);

// A text in double quotes with quotes, backslashes and unprintable characters escaped.
std::string quote_for_message(std::string_view text);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: <found>, expected <expected>"
std::string invalid_value(const nlohmann::json& found, std::string_view expected);

}  // namespace vk::json
