#pragma once

#include <string_view>

namespace vk {

// Whether the JSON text nests arrays and objects deeper than `levels`, counted on the bytes
// before any tree is built: exact for valid JSON, and invalid JSON fails to parse anyway.
bool json_nests_deeper_than(std::string_view text, int levels);

}  // namespace vk
