#pragma once

#include <cstddef>
#include <string_view>

namespace vk {

// What a JSON text holds, counted on the bytes before any tree is built: exact for valid
// JSON, and invalid JSON fails to parse anyway.
struct JsonShape {
  bool deeper = false;     // arrays and objects nest deeper than the levels asked about
  std::size_t values = 1;  // at most: every array and object, and a value after each comma
};

// Stops at the first level past `levels`; `values` then counts only what came before.
JsonShape json_shape(std::string_view text, int levels);

// Whether the JSON text nests arrays and objects deeper than `levels`.
inline bool json_nests_deeper_than(std::string_view text, int levels) {
  return json_shape(text, levels).deeper;
}

}  // namespace vk
