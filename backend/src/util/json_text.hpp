#pragma once
// Writing JSON text straight into a reply's buffer, for lists whose records are mostly
// stored JSON already: the stored texts go in as they stand, beside quoted columns.
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::json_text {

// The text as a JSON string with standard escaping; bytes that are not UTF-8 come out as
// U+FFFD, as the reply writer of JSON values does.
void append_string(std::string& out, std::string_view text);
void append_integer(std::string& out, std::int64_t value);

}  // namespace vk::json_text
