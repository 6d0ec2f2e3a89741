/*
 * Folds case byte by byte through to_lower: lowered copies the text and maps every byte, and
 * equal_ignoring_case compares pairwise, so texts of different lengths are never equal.
 */
#include "base/ascii.hpp"

#include <algorithm>

namespace vk::ascii {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), to_lower);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return to_lower(x) == to_lower(y); });
}

}  // namespace vk::ascii
