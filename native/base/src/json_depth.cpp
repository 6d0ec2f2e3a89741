/*
 * Scans JSON text without parsing it, counting opening brackets and commas and telling whether
 * arrays and objects nest deeper than `levels`. Brackets inside strings do not count, and escapes
 * are tracked so that \" does not end a string. The scan stops at the first bracket that goes past
 * the limit.
 */
#include "base/json_depth.hpp"

namespace vk {

JsonShape json_shape(std::string_view text, int levels) {
  JsonShape shape;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++shape.values;
      if (++depth > levels) {
        shape.deeper = true;
        return shape;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',') {
      ++shape.values;
    }
  }
  return shape;
}

}  // namespace vk
