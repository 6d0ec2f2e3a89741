#pragma once
// Writing JSON text straight into a reply's buffer, for lists whose records are mostly
// stored JSON already: the stored texts go in as they stand, beside quoted columns (quoted
// by base/json_string.hpp, as the host quotes its texts).
#include <cstdint>
#include <string>

namespace vk::json_text {

void append_integer(std::string& out, std::int64_t value);

}  // namespace vk::json_text
