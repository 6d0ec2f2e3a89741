/*
 * Reads typed fields out of a parsed JSON request object and checks each against type, size and
 * range rules, keeping only the first failure as an error message. Every FieldReader getter starts
 * with member(), which returns nothing once an error is set, so after one failure each later call
 * yields an empty or absent value and the first message survives. Required getters record a
 * missing key; optional getters treat an absent key and a JSON null alike. parse_object turns a
 * request body into the object the reader works on, and is_clean_text screens identifiers for
 * malformed UTF-8 and control characters.
 */
#include "model/fields.hpp"

#include <limits>

#include "base/json_depth.hpp"

namespace vk {
namespace {

// Unsigned values are checked on their own because reading a large uint64 as int64 could wrap into
// range; floats such as 3.0 are neither integer kind and fail.
bool fits_int32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <=
           static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    return n >= std::numeric_limits<std::int32_t>::min() &&
           n <= std::numeric_limits<std::int32_t>::max();
  }
  return false;
}

// For example at_most(64, "a text") gives "a text of at most 64 bytes", which fail() appends after
// "must be".
std::string at_most(std::size_t bytes, const char* what) {
  return std::string(what) + " of at most " + std::to_string(bytes) + " bytes";
}

}  // namespace

// Rejects ASCII controls and DEL and validates UTF-8 by hand; an empty text passes.
bool is_clean_text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7f) {
        return false;
      }
      ++p;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Leads 0xc0 and 0xc1 can only start overlong two-byte forms, so they fall to the reject
    // branch and the overlong test below needs to cover only three- and four-byte forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
      code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is refused before any continuation byte is read.
    if (static_cast<std::size_t>(end - p) < length) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xc0u) != 0x80u) {
        return false;
      }
      // For e2 82 ac: code starts at 0x2, becomes 0x82, then 0x20ac; that is at least 0x800, so
      // the three-byte form is accepted as U+20AC.
      code = (code << 6) | (p[i] & 0x3fu);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // The C1 controls U+0080 to U+009F can only come from two-byte forms c2 80 to c2 9f; 0xf4
    // leads can still exceed U+10FFFF, hence that check.
    if (overlong || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        (code >= 0x80 && code <= 0x9f)) {
      return false;
    }
    p += length;
  }
  return true;
}

// The limit is in bytes, not characters.
bool FieldReader::fits(const char* key, std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return true;
  }
  fail(key, at_most(max_bytes, "a text"));
  return false;
}

bool FieldReader::fits_json(const char* key, const nlohmann::json& value, std::size_t max_bytes) {
  // Measures the compact re-serialization, so the count can differ from the bytes the client sent
  // for the same value.
  if (value.dump().size() <= max_bytes) {
    return true;
  }
  fail(key, at_most(max_bytes, "JSON"));
  return false;
}

// An optional key that is absent sets no error; a required one does.
const nlohmann::json* FieldReader::member(const char* key, bool required) {
  if (error_) {
    return nullptr;
  }
  const auto found = object_.find(key);
  if (found == object_.end()) {
    if (required) {
      error_ = std::string("missing field `") + key + "`";
    }
    return nullptr;
  }
  return &*found;
}

// Only the first failure is kept; later calls leave the message unchanged.
void FieldReader::fail(const char* key, const char* expected) {
  if (!error_) {
    error_ = std::string("field `") + key + "` must be " + expected;
  }
}

std::string FieldReader::text(const char* key, std::size_t max_bytes) {
  const auto* value = member(key, true);
  if (value == nullptr) {
    return {};
  }
  if (!value->is_string()) {
    fail(key, "a string");
    return {};
  }
  const auto& text = value->get_ref<const std::string&>();
  // An empty string comes back both for a real empty value and for a failure, so callers must look
  // at the reader's error to tell them apart.
  return fits(key, text, max_bytes) ? text : std::string();
}

std::optional<std::string> FieldReader::optional_text(const char* key, std::size_t max_bytes) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    fail(key, "a string or null");
    return std::nullopt;
  }
  const auto& text = value->get_ref<const std::string&>();
  return fits(key, text, max_bytes) ? std::optional(text) : std::nullopt;
}

// If text() failed it returns an empty string, which passes is_clean_text, so the earlier error
// stays the reported one.
std::string FieldReader::identifier(const char* key) {
  std::string text = this->text(key, kMaxIdentifierBytes);
  if (!is_clean_text(text)) {
    fail(key, "a text without control characters");
    return {};
  }
  return text;
}

bool FieldReader::boolean(const char* key) {
  const auto* value = member(key, true);
  if (value == nullptr) {
    return false;
  }
  if (!value->is_boolean()) {
    fail(key, "a boolean");
    return false;
  }
  return value->get<bool>();
}

std::optional<bool> FieldReader::optional_boolean(const char* key) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_boolean()) {
    fail(key, "a boolean or null");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<double> FieldReader::optional_number(const char* key) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_number()) {
    fail(key, "a number or null");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<std::int32_t> FieldReader::optional_int32(const char* key) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!fits_int32(*value)) {
    fail(key, "a whole number from -2147483648 to 2147483647, or null");
    return std::nullopt;
  }
  // fits_int32 has already bounded the value, so reading it as int64 and narrowing cannot lose
  // anything, unsigned or not.
  return static_cast<std::int32_t>(value->get<std::int64_t>());
}

Instant FieldReader::instant(const char* key) {
  const auto* value = member(key, true);
  if (value == nullptr) {
    return {};
  }
  // A non-string and an unparsable string get the same message.
  const auto parsed = value->is_string() ? parse_instant(value->get<std::string>()) : std::nullopt;
  if (!parsed) {
    fail(key, "an RFC 3339 date and time with an offset");
    return {};
  }
  return *parsed;
}

std::optional<Instant> FieldReader::optional_instant(const char* key) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  const auto parsed = value->is_string() ? parse_instant(value->get<std::string>()) : std::nullopt;
  if (!parsed) {
    fail(key, "an RFC 3339 date and time with an offset, or null");
  }
  // On failure this is nullopt with the error set, just as for an absent key, so the error is the
  // only difference.
  return parsed;
}

std::optional<TextMap> FieldReader::optional_text_map(const char* key, std::size_t max_json_bytes) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_object()) {
    fail(key, "an object of strings, or null");
    return std::nullopt;
  }
  TextMap map;
  // Every entry's type is checked before the size, so a wrongly typed entry is reported as such
  // even in an oversized object.
  for (const auto& [name, entry] : value->items()) {
    if (!entry.is_string()) {
      fail(key, "an object of strings, or null");
      return std::nullopt;
    }
    map.emplace(name, entry.get<std::string>());
  }
  if (!fits_json(key, *value, max_json_bytes)) {
    return std::nullopt;
  }
  return map;
}

nlohmann::json FieldReader::value(const char* key, std::size_t max_json_bytes) {
  const auto* value = member(key, true);
  // A present JSON null counts as a value here; on a missing or oversized field a null JSON is
  // returned with the error set.
  if (value == nullptr || !fits_json(key, *value, max_json_bytes)) {
    return nlohmann::json();
  }
  return *value;
}

std::optional<nlohmann::json> FieldReader::optional_value(const char* key,
                                                          std::size_t max_json_bytes) {
  const auto* value = member(key, false);
  // Unlike value(), a null is treated as absent rather than returned.
  if (value == nullptr || value->is_null() || !fits_json(key, *value, max_json_bytes)) {
    return std::nullopt;
  }
  return *value;
}

std::optional<std::vector<std::string>> FieldReader::optional_text_list(const char* key,
                                                                        std::size_t max_entries,
                                                                        std::size_t max_bytes) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  std::vector<std::string> list;
  // Copying stops at the first non-string; the count comparison below then exposes it, and a
  // non-array leaves the list empty and fails the same test.
  if (value->is_array()) {
    for (const auto& entry : *value) {
      if (!entry.is_string()) {
        break;
      }
      list.push_back(entry.get<std::string>());
    }
  }
  if (!value->is_array() || list.size() != value->size()) {
    fail(key, "a list of strings, or null");
    return std::nullopt;
  }
  // The entry limit is checked only after the whole array has been copied.
  if (list.size() > max_entries) {
    fail(key, "a list of at most " + std::to_string(max_entries) + " entries");
    return std::nullopt;
  }
  for (const auto& entry : list) {
    if (entry.size() > max_bytes) {
      fail(key, at_most(max_bytes, "a list of texts, each"));
      return std::nullopt;
    }
  }
  return list;
}

std::optional<std::vector<std::int32_t>> FieldReader::optional_int32_list(const char* key,
                                                                          std::size_t max_entries) {
  const auto* value = member(key, false);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  std::vector<std::int32_t> list;
  if (value->is_array()) {
    // Same pattern as the text list: the first entry outside the int32 range, or that is not a
    // whole number, ends the copy.
    for (const auto& entry : *value) {
      if (!fits_int32(entry)) {
        break;
      }
      list.push_back(static_cast<std::int32_t>(entry.get<std::int64_t>()));
    }
  }
  if (!value->is_array() || list.size() != value->size()) {
    fail(key, "a list of whole numbers, or null");
    return std::nullopt;
  }
  if (list.size() > max_entries) {
    fail(key, "a list of at most " + std::to_string(max_entries) + " entries");
    return std::nullopt;
  }
  return list;
}

bool nests_too_deep(std::string_view text) {
  return json_nests_deeper_than(text, kMaxJsonDepth);
}

std::optional<nlohmann::json> parse_object(std::string_view body, std::string& error) {
  // Depth is checked on the raw text first, so an overly nested body is refused before nlohmann
  // builds it.
  if (nests_too_deep(body)) {
    error = "the request body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  // With no callback and exceptions turned off, invalid JSON yields a discarded value instead of
  // throwing.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    error = "the request body is not valid JSON";
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    error = "the request body must be a JSON object";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace vk
