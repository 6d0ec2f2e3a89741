#pragma once
// Stored JSON texts read back: one column as a value, or rows written straight into a list's
// text.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace vk::store {

// A stored JSON text back as JSON; a damaged text reads as the fallback.
nlohmann::json stored_json(const std::optional<std::string>& text,
                           nlohmann::json fallback = nullptr);

// Appends a stored JSON text that SQLite found valid as it stands, or the fallback when it
// nests deeper than any request body may (a text stored before that limit existed).
void append_stored(std::string& out, std::string_view text, std::string_view fallback);

// Every row of the query as one JSON array, written in one buffer of about the size
// `expected` (the buffer's growth would copy it and touch fresh pages each time).
template <typename AppendRow>
std::string json_array(db::Statement& query, AppendRow append_row, std::size_t expected = 0) {
  std::string out;
  out.reserve(expected);
  out += '[';
  while (query.step()) {
    if (out.size() > 1) {
      out += ',';
    }
    append_row(out, query);
  }
  out += ']';
  return out;
}

}  // namespace vk::store
