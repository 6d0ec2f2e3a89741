#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/result.hpp"

namespace net {

// Decodes a whole body as one JSON value with the host's reader of outside JSON
// (base/json_reader.hpp): white space around it allowed, nothing else before or
// after it, nested no deeper than its limit. Objects keep their keys in ascending
// byte order; a repeated key keeps its last value.
Result<nlohmann::json> decode_json(std::string_view body, const std::string& url);

}  // namespace net
