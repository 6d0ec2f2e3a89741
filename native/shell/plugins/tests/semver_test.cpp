/*
 * Checks SemVer::parse and precedence, which answers negative, zero or positive as its first
 * version ranks below, equal to or above the second.
 */
#include "plugins/updater/semver.hpp"

#include <gtest/gtest.h>

namespace {

using shell::SemVer;
using shell::plugins::precedence;

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks above the one before it.
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.1.1-rc0",    "1.1.1-rc1",     "1.1.1-rc2",        "1.1.1",
                             "1.1.2",        "1.2.0",         "1.10.0",           "2.0.0"};
  // Each adjacent pair is compared both ways. Numeric identifiers compare as numbers, so beta.2
  // ranks below beta.11, while rc0 to rc2 are not numeric and compare as text.
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    const auto lower = SemVer::parse(ascending[i - 1]);
    const auto higher = SemVer::parse(ascending[i]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_TRUE(precedence(*lower, *higher) < 0) << ascending[i - 1] << " < " << ascending[i];
    EXPECT_TRUE(precedence(*higher, *lower) > 0) << ascending[i];
  }
  // Build metadata after "+" does not change precedence.
  EXPECT_TRUE(precedence(*SemVer::parse("1.1.1-rc1+build.5"), *SemVer::parse("1.1.1-rc1")) == 0);
}

TEST(SemVer, RefusesManifestVersionsThatAreNoSemanticVersion) {
  // A missing part, a leading zero, an empty pre-release, a "v" prefix and a leading space are
  // each refused.
  for (const char* text : {"", "1", "1.1", "01.1.1", "1.1.1-", "v1.1.1", "1.x.1", " 1.1.1"}) {
    EXPECT_FALSE(SemVer::parse(text)) << text;
  }
}

}  // namespace
