#pragma once
// The sizes a stored record may take. An identifier travels in request paths and queries,
// where the host percent-encodes each byte into up to three: 256 bytes give at most 768
// characters, far below any request-target limit of the HTTP layer (8 KiB).
#include <cstddef>
#include <string_view>

namespace vk {

// A device's unique ID and an account's e-mail.
inline constexpr std::size_t kMaxIdentifierBytes = 256;
// Every other stored text: names, phone, status, model, contact, category, map, formats,
// a middleware name.
inline constexpr std::size_t kMaxTextBytes = 1024;
// The attributes of a device, a group or an account, as compact JSON.
inline constexpr std::size_t kMaxAttributesBytes = 16 * 1024;
// A device's middlewares and its groups.
inline constexpr std::size_t kMaxListEntries = 64;

// Whether the text is UTF-8 without control characters (U+0000 to U+001F, U+007F to U+009F).
bool is_clean_text(std::string_view text);

}  // namespace vk
