#include "http/router.hpp"

#include "util/percent.hpp"

namespace vk::http {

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
  std::string_view rest = raw.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    const std::size_t eq = pair.find('=');
    auto key = percent_decode(pair.substr(0, eq), true);
    auto value = percent_decode(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!key || !value) {
      return std::nullopt;
    }
    target.query.emplace_back(std::move(*key), std::move(*value));
  }
  return target;
}

std::string loggable_target(std::string_view raw) {
  const std::size_t mark = raw.find('?');
  std::string out(raw.substr(0, mark));
  if (mark == std::string_view::npos) {
    return out;
  }
  std::string_view rest = raw.substr(mark + 1);
  char separator = '?';
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    out += separator;
    out += pair.substr(0, pair.find('='));
    separator = '&';
  }
  return out;
}

}  // namespace vk::http
