#include "store/stored_json.hpp"

#include "model/fields.hpp"

namespace vk::store {

nlohmann::json stored_json(const std::optional<std::string>& text, nlohmann::json fallback) {
  // A text stored before the nesting limit existed may nest deeper than any reply may.
  if (!text || nests_too_deep(*text)) {
    return fallback;
  }
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

void append_stored(std::string& out, std::string_view text, std::string_view fallback) {
  out += nests_too_deep(text) ? fallback : text;
}

}  // namespace vk::store
