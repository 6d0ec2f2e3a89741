#pragma once

#include <compare>

#include "shell/semver.hpp"

namespace shell::plugins {

// Semantic-version precedence: build metadata is ignored, a pre-release ranks below its
// release, and pre-release identifiers compare one by one (numbers numerically and below
// texts, texts by their bytes; more identifiers rank higher when the rest is equal).
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

}  // namespace shell::plugins
