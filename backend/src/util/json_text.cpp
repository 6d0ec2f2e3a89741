/*
 * Appends an integer in decimal via std::to_chars; 24 chars fit any int64, sign included.
 */
#include "util/json_text.hpp"

#include <array>
#include <charconv>

namespace vk::json_text {

void append_integer(std::string& out, std::int64_t value) {
  std::array<char, 24> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  out.append(buffer.data(), end);
}

}  // namespace vk::json_text
