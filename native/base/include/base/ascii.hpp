#pragma once

#include <string>
#include <string_view>

namespace vk::ascii {

// Letter case of the ASCII letters alone, as HTTP's tokens and host names and the accounts'
// e-mail addresses are compared; every other byte, UTF-8 included, stays as it is.
constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text);

bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vk::ascii
