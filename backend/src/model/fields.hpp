#pragma once
// Reads the typed members of a request body. The first ill-typed or missing member sets the
// one error text; later reads then only return defaults. Members that are no field are never
// looked at.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/limits.hpp"
#include "util/instant.hpp"

namespace vk {

using TextMap = std::map<std::string, std::string>;

class FieldReader {
 public:
  static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  explicit FieldReader(const nlohmann::json& object) : object_(object) {}

  // Texts and lists of a stored record take a size limit (model/limits.hpp); what is only
  // compared, such as a password, takes none.
  std::string text(const char* key, std::size_t max_bytes = kUnlimited);
  std::optional<std::string> optional_text(const char* key, std::size_t max_bytes = kUnlimited);
  // A text that names a record in request paths and queries: within kMaxIdentifierBytes and
  // free of control characters, so that every route can reach the record it names.
  std::string identifier(const char* key);
  bool boolean(const char* key);
  std::optional<bool> optional_boolean(const char* key);
  std::optional<double> optional_number(const char* key);
  std::optional<std::int32_t> optional_int32(const char* key);
  Instant instant(const char* key);
  std::optional<Instant> optional_instant(const char* key);
  // The limits of a map or any JSON value are on its compact JSON text, as it is stored.
  std::optional<TextMap> optional_text_map(const char* key, std::size_t max_json_bytes);
  // Any JSON value; a null is a present value.
  nlohmann::json value(const char* key, std::size_t max_json_bytes);
  // Any JSON value; null and missing both mean absent.
  std::optional<nlohmann::json> optional_value(const char* key, std::size_t max_json_bytes);
  std::optional<std::vector<std::string>> optional_text_list(const char* key,
                                                             std::size_t max_entries,
                                                             std::size_t max_bytes);
  std::optional<std::vector<std::int32_t>> optional_int32_list(const char* key,
                                                               std::size_t max_entries);

  const std::optional<std::string>& error() const { return error_; }

 private:
  // The member's value, or nothing when it is missing (a required one then fails).
  const nlohmann::json* member(const char* key, bool required);
  void fail(const char* key, const char* expected);
  void fail(const char* key, const std::string& expected) { fail(key, expected.c_str()); }
  // False, with the error set, when the text is longer than max_bytes.
  bool fits(const char* key, std::string_view text, std::size_t max_bytes);
  bool fits_json(const char* key, const nlohmann::json& value, std::size_t max_bytes);

  const nlohmann::json& object_;
  std::optional<std::string> error_;
};

// How deep arrays and objects may nest in any JSON text this service reads: ample for
// attributes, and shallow enough that copying or writing a value never runs out of stack.
inline constexpr int kMaxJsonDepth = 64;

// Whether the text nests arrays and objects deeper than kMaxJsonDepth. Counted on the bytes,
// before any tree is built; exact for valid JSON, and invalid JSON fails to parse anyway.
bool nests_too_deep(std::string_view text);

// Parses a request body that must be one JSON object, nested no deeper than kMaxJsonDepth;
// nothing when it is not.
std::optional<nlohmann::json> parse_object(std::string_view body, std::string& error);

}  // namespace vk
