#pragma once
// Routing on the raw request target: the path is split into segments before any percent is
// decoded, so an identifier holding an encoded "/" stays one segment.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::http {

struct Target {
  std::vector<std::string> segments;                       // decoded, without the leading ""
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order

  // The value of the first pair with this key, or nothing.
  const std::string* find(std::string_view key) const;
};

// Nothing when a percent sign is not followed by two hexadecimal digits.
std::optional<Target> parse_target(std::string_view raw);

// The path as sent and the query's keys without their values, for the request log.
std::string loggable_target(std::string_view raw);

// Routes are patterns of segments; a segment ":name" takes any one decoded segment.
template <typename Route>
class Router {
 public:
  struct Match {
    const Route* route = nullptr;
    std::vector<std::string> params;
    bool path_known = false;  // some route has this path, perhaps with another method
  };

  void add(std::string method, std::string_view pattern, Route route) {
    Entry entry{std::move(method), split(pattern), std::move(route)};
    entries_.push_back(std::move(entry));
  }

  Match match(std::string_view method, const std::vector<std::string>& segments) const {
    Match result;
    for (const auto& entry : entries_) {
      std::vector<std::string> params;
      if (!matches(entry.pattern, segments, params)) {
        continue;
      }
      result.path_known = true;
      if (entry.method == method || (method == "HEAD" && entry.method == "GET")) {
        result.route = &entry.route;
        result.params = std::move(params);
        return result;
      }
    }
    return result;
  }

 private:
  struct Entry {
    std::string method;
    std::vector<std::string> pattern;
    Route route;
  };

  static std::vector<std::string> split(std::string_view pattern) {
    std::vector<std::string> out;
    std::size_t start = 1;  // patterns begin with "/"
    while (start <= pattern.size()) {
      const std::size_t end = std::min(pattern.find('/', start), pattern.size());
      out.emplace_back(pattern.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  static bool matches(const std::vector<std::string>& pattern,
                      const std::vector<std::string>& segments, std::vector<std::string>& params) {
    if (pattern.size() != segments.size()) {
      return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (!pattern[i].empty() && pattern[i][0] == ':') {
        params.push_back(segments[i]);
      } else if (pattern[i] != segments[i]) {
        return false;
      }
    }
    return true;
  }

  std::vector<Entry> entries_;
};

}  // namespace vk::http
