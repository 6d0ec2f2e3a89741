/*
 * Hands outside JSON to nlohmann's parser and maps each failure to an Error kind. The depth scan
 * runs first, so an over-deep text is refused before any tree is built. A leading byte order mark
 * is refused as not_json at byte 1.
 */
#include "base/json_reader.hpp"

#include "base/json_depth.hpp"

namespace vk::json_reader {

Expected<nlohmann::json, Error> read(std::string_view text) {
  if (json_nests_deeper_than(text, kMaxDepth)) {
    return Error{Error::Kind::too_deep, 0,
                 "nested more than " + std::to_string(kMaxDepth) + " levels deep"};
  }
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error{Error::Kind::not_json, 1, "unexpected byte order mark before the value"};
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return Error{Error::Kind::not_json, error.byte, error.what()};
  } catch (const nlohmann::json::exception& error) {
    // Any other library error, such as "1e400" in the tests, is reported as out_of_range without a
    // position.
    return Error{Error::Kind::out_of_range, 0, error.what()};
  }
}

}  // namespace vk::json_reader
