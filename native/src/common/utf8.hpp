#pragma once

#include <cstddef>
#include <string_view>

namespace vk::utf8 {

// Length of the well-formed UTF-8 sequence at text[i] (with its code point), or 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t decode(std::string_view text, std::size_t i, char32_t& code_point);

bool is_valid(std::string_view text);

}  // namespace vk::utf8
