/*
 * Parses a raw target into decoded path segments and query pairs for Router::match, and gives the
 * log a copy without query values. Path segments are cut at each "/" before decoding, and each is
 * decoded on its own. The query is cut at "&" and then at the first "=", and key and value are
 * decoded separately.
 */
#include "http/router.hpp"

#include "base/percent.hpp"

namespace vk::http {
namespace {

// Calls `visit(key, value)` with the raw text of each non-empty "key=value" pair; a pair
// without "=" has no value.
template <typename Visit>
bool for_each_pair(std::string_view query, Visit visit) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    // A pair without "=" gets an empty value; "a=b=c" splits at the first "=" into key "a" and
    // value "b=c".
    const std::size_t eq = pair.find('=');
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (!visit(pair.substr(0, eq), value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

const std::string* Target::find(std::string_view key) const {
  for (const auto& [name, value] : query) {
    if (name == key) {
      return &value;
    }
  }
  return nullptr;
}

std::optional<Target> parse_target(std::string_view raw) {
  Target target;
  const std::size_t mark = raw.find('?');
  const std::string_view path = raw.substr(0, mark);
  if (path.empty() || path[0] != '/') {
    return std::nullopt;
  }
  std::size_t start = 1;
  // The <= keeps a trailing empty segment: "/a/" gives "a" and "", and "/" alone gives one empty
  // segment.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    auto segment = percent_decode(path.substr(start, end - start), false);
    if (!segment) {
      return std::nullopt;
    }
    target.segments.push_back(std::move(*segment));
    start = end + 1;
  }
  if (mark == std::string_view::npos) {
    return target;
  }
  // Everything after the first "?" is the query; a later "?" belongs to a value.
  const bool readable =
      for_each_pair(raw.substr(mark + 1), [&](std::string_view key, std::string_view value) {
        auto name = percent_decode(key, true);
        auto text = percent_decode(value, true);
        if (!name || !text) {
          return false;
        }
        target.query.emplace_back(std::move(*name), std::move(*text));
        return true;
      });
  // One undecodable key or value refuses the whole target.
  if (!readable) {
    return std::nullopt;
  }
  return target;
}

std::string loggable_target(std::string_view raw) {
  const std::size_t mark = raw.find('?');
  std::string out(raw.substr(0, mark));
  if (mark == std::string_view::npos) {
    return out;
  }
  char separator = '?';
  // Keys are copied raw, still percent-encoded, and empty pairs are dropped. Example:
  // "/s?q=x&&page=2" logs as "/s?q&page".
  for_each_pair(raw.substr(mark + 1), [&](std::string_view key, std::string_view) {
    out += separator;
    out += key;
    separator = '&';
    return true;
  });
  return out;
}

}  // namespace vk::http
