#include "net/json_body.hpp"

namespace net {
namespace {

// Nesting deeper than this is refused: it is no reply of a sane service, and
// writing such a value out again would recurse as deep.
constexpr int kMaxDepth = 512;

bool nested_too_deeply(std::string_view body) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : body) {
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
      if (++depth > kMaxDepth) {
        return true;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<nlohmann::json> decode_json(std::string_view body, const std::string& url) {
  if (body.starts_with("\xEF\xBB\xBF")) {
    return Error(ErrorKind::Decode, url, "unexpected byte order mark before the value");
  }
  if (nested_too_deeply(body)) {
    return Error(ErrorKind::Decode, url, "the value is nested too deeply");
  }
  try {
    return nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    // "[json.exception.parse_error.101] parse error at ...": keep the readable part.
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
      what.remove_prefix(end + 2);
    }
    return Error(ErrorKind::Decode, url, std::string(what));
  }
}

}  // namespace net
