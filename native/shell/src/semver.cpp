/*
 * Parses and prints versions of the form major.minor.patch with an optional pre-release and build
 * part. parse cuts off the build part at the first '+', then the pre-release part at the first '-'
 * of what is left, and checks each with valid_identifiers. It then reads the three dot-separated
 * numbers with number. to_string writes the fields back, adding "-" and "+" only for parts that
 * are not empty.
 */
#include "shell/semver.hpp"

#include <charconv>

namespace shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // When no dot is left, dot is npos, so dot - start is still huge and substr takes the rest of
    // the text as the last part.
    const std::string_view part = text.substr(start, dot - start);
    // An empty part means a leading, trailing or doubled dot, as in "a..b", and fails the whole
    // text.
    if (part.empty()) {
      return false;
    }
    for (char c : part) {
      if (!is_identifier_char(c)) {
        return false;
      }
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    start = dot + 1;
  }
}

std::optional<std::uint64_t> number(std::string_view text) {
  // Leading zeros are refused, so "0" passes but "01" does not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // from_chars fails on values past the 64-bit range and reads no sign for an unsigned type; the
  // end check also refuses trailing text such as "1x".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // The build part is cut off first because its identifiers may hold '-': in "1.0.0+x-y",
  // searching for '-' first would split inside the build part.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) {
      return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre)) {
      return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  // The second dot is searched for only after a first one, so "1" and "1.2" both end as npos and
  // are refused.
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto major = number(text.substr(0, first));
  const auto minor = number(text.substr(first + 1, second - first - 1));
  const auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // parse never stores an empty pre or build, because valid_identifiers refuses empty text, so
  // "1.0.0-" fails to parse rather than printing back without its dash.
  if (!pre.empty()) {
    text += "-" + pre;
  }
  if (!build.empty()) {
    text += "+" + build;
  }
  return text;
}

}  // namespace shell
