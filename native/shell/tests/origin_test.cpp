/*
 * Checks the origin helpers: is_content_uri accepts only the "app" scheme on host localhost with
 * no port, in any letter case and with user info allowed, while Origin::of reads the scheme, host
 * and port, refuses a port above 65535 and keeps the brackets of an IPv6 host.
 */
#include "shell/origin.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Origin, OnlyTheContentOriginItselfCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost/", true},
      {"app://localhost/splashscreen?x=1", true},
      {"APP://LocalHost/dashboard", true},
      {"app://localhost.evil.example/", false},
      {"app://evil.example/localhost/", false},
      {"app://localhost:8080/", false},
      {"app://user@localhost/", true},
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, own] : cases) {
    EXPECT_EQ(shell::is_content_uri(uri), own) << uri;
  }
}

TEST(Origin, ReadsSchemeHostAndPort) {
  const auto origin = shell::Origin::of("http://127.0.0.1:3100/api/v1");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->to_string(), "http://127.0.0.1:3100");
  EXPECT_FALSE(shell::Origin::of("http://host:99999/"));
  EXPECT_EQ(shell::Origin::of("http://[::1]:80/")->host, "[::1]");
}

}  // namespace
