#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/result.hpp"

namespace net {

// Decodes a whole body as one JSON value: white space around it allowed,
// nothing else before or after it. Objects keep their keys in ascending byte
// order; a repeated key keeps its last value.
Result<nlohmann::json> decode_json(std::string_view body, const std::string& url);

}  // namespace net
