/*
 * Checks that SemVer::parse splits text into major, minor, patch, pre-release and build parts, and
 * that it rejects malformed text with an empty result.
 */
#include "shell/semver.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SemVer, ParsesReleaseAndPreReleaseVersions) {
  const auto v = shell::SemVer::parse("1.1.1-rc1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 1u);
  EXPECT_EQ(v->pre, "rc1");
  EXPECT_EQ(v->build, "");
  EXPECT_EQ(v->to_string(), "1.1.1-rc1");

  const auto w = shell::SemVer::parse("10.0.3-beta.2+exp.sha.5114f85");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->pre, "beta.2");
  EXPECT_EQ(w->build, "exp.sha.5114f85");
}

// Each text breaks one rule: too few or too many numbers, a leading zero, an empty or badly formed
// identifier, letters, or a leading blank.
TEST(SemVer, RefusesMalformedText) {
  for (const char* text : {"", "1", "1.1", "1.1.1.1", "01.1.1", "1.1.1-", "1.1.1-rc..1", "1.1.1+",
                           "a.b.c", "1.1.1-rc_1", " 1.1.1"}) {
    EXPECT_FALSE(shell::SemVer::parse(text)) << text;
  }
}

}  // namespace
