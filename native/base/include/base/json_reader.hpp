#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

// The one reader of JSON the host takes from outside: page messages, backend and
// geolocation replies, the update manifest, vk-invoke's arguments.
namespace vk::json_reader {

// How deep arrays and objects may nest. Copying, comparing or writing a value recurses as
// deep as it nests, on whichever thread holds it; deeper texts are refused before a tree is
// built, so no value of ours can run a stack out.
inline constexpr int kMaxDepth = 512;

struct Error {
  enum class Kind {
    not_json,      // `byte` says where the reader stopped (from 1)
    out_of_range,  // a number too large for a double
    too_deep,      // past kMaxDepth
  };
  Kind kind = Kind::not_json;
  std::size_t byte = 0;
  std::string what;  // the reader's message; it may quote the text read
};

// One JSON value, with white space around it and nothing else (no byte order mark either).
// Objects keep their keys in ascending byte order and a repeated key its last value; a whole
// number that fits 64 bits stays whole.
Expected<nlohmann::json, Error> read(std::string_view text);

}  // namespace vk::json_reader
