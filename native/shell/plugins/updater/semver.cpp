/*
 * Orders semantic versions by precedence. The numeric core decides first. When it is equal,
 * identifiers splits each pre-release part at its dots and compare_identifier ranks the parts pair
 * by pair.
 */
#include "plugins/updater/semver.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

namespace shell::plugins {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> identifiers(std::string_view s) {
  std::vector<std::string_view> parts;
  while (!s.empty()) {
    const auto at = s.find('.');
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) {
      break;
    }
    s.remove_prefix(at + 1);
  }
  return parts;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an != bn) {
    return an ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (an) {
    // Without leading zeros a longer number is the larger; digits beyond 64 bits included.
    const auto ta = a.substr(std::min(a.find_first_not_of('0'), a.size() - 1));
    const auto tb = b.substr(std::min(b.find_first_not_of('0'), b.size() - 1));
    if (ta.size() != tb.size()) {
      return ta.size() <=> tb.size();
    }
    return ta <=> tb;
  }
  return a <=> b;
}

}  // namespace

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      c != 0) {
    return c;
  }
  // When either pre-release is empty, comparing the two emptiness flags gives the order. For
  // 1.0.0-rc.1 against 1.0.0 that is false <=> true, which is less; when both are empty the result
  // is equal.
  if (a.pre.empty() || b.pre.empty()) {
    return a.pre.empty() <=> b.pre.empty();  // a release ranks above its pre-releases
  }
  const auto pa = identifiers(a.pre), pb = identifiers(b.pre);
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    if (auto c = compare_identifier(pa[i], pb[i]); c != 0) {
      return c;
    }
  }
  return pa.size() <=> pb.size();
}

}  // namespace shell::plugins
