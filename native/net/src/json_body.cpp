/*
 * Parses a reply body as JSON and turns a parse failure into a Decode error for the given URL,
 * whose cause keeps the library's message without its bracketed tag.
 */
#include "net/json_body.hpp"

#include "base/json_reader.hpp"

namespace net {

Result<nlohmann::json> decode_json(std::string_view body, const std::string& url) {
  auto read = vk::json_reader::read(body);
  if (!read) {
    std::string_view what = read.error().what;
    // "[json.exception.parse_error.101] parse error at ...": keep the readable part.
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
      what.remove_prefix(end + 2);
    }
    return Error(ErrorKind::Decode, url, std::string(what));
  }
  return std::move(read).value();
}

}  // namespace net
