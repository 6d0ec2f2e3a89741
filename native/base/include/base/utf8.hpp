#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vk::utf8 {

// The bytes at one position of a text: a well-formed character (overlong forms, surrogates
// and anything past U+10FFFF are not), or the longest start of one that went wrong, which
// is at least one byte.
struct Sequence {
  std::size_t length = 0;
  bool valid = false;
  char32_t code_point = 0;  // when valid
};

// The sequence at text[at]; `at` is below text.size().
Sequence read(std::string_view text, std::size_t at);

bool is_valid(std::string_view text);

// The text with U+FFFD in place of each sequence that went wrong.
std::string lossy(std::string_view text);

}  // namespace vk::utf8
