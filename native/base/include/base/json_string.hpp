#pragma once

#include <string>
#include <string_view>

namespace vk::json_string {

// The text as a JSON string, as nlohmann's writer gives it: the short escapes for '"', '\\',
// backspace, form feed, line feed, carriage return and tab, "\u00xx" with lower-case digits
// for the other bytes below 0x20, every other byte as it is; a text that is not UTF-8 comes
// out with U+FFFD in place of the bad bytes. Replies and stored files rely on these bytes.
void append(std::string& out, std::string_view text);

// The same between `before` and `after` (a comma, a colon), in one growth of `out` when
// nothing needs escaping.
void append(std::string& out, std::string_view before, std::string_view text,
            std::string_view after);

}  // namespace vk::json_string
