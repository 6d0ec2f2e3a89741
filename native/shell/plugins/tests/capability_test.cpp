/*
 * Checks the capability rules: how window label patterns match with '*', that a deny entry beats a
 * permission granting the same command, and that resolve_capability refuses malformed
 * descriptions.
 */
#include "shell/capability.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(Capability, MatchesWindowLabelPatterns) {
  // A pattern without '*' matches only the exact label, so "main" does not match "main-splash".
  EXPECT_TRUE(shell::label_matches("main", "main"));
  EXPECT_FALSE(shell::label_matches("main", "main-splash"));
  EXPECT_TRUE(shell::label_matches("main*", "main-splash"));
  EXPECT_TRUE(shell::label_matches("*-splash", "main-splash"));
  // A leading '*' takes any prefix, but the rest must end the label: "main-splash-2" does not end
  // in "-splash".
  EXPECT_FALSE(shell::label_matches("*-splash", "main-splash-2"));
  // '*' alone matches even the empty label.
  EXPECT_TRUE(shell::label_matches("*", ""));
}

TEST(Capability, DeniedEntryWinsOverAGrant) {
  const auto resolved = shell::resolve_capability(json::parse(R"({
    "origin": "own-content", "windows": ["main"],
    "permissions": [{"plugin": "fs", "commands": ["remove", "exists"]}],
    "deny": [{"plugin": "fs", "commands": ["remove"]}]})"));
  const auto& c = resolved.value();
  const auto from_main = [](const char* command) {
    // Every call here comes from window "main", the only window the description grants.
    return shell::PluginCallOrigin{command, "main", shell::content_origin(), true};
  };
  // "remove" is both granted and denied; the deny wins, and the refusal names the full
  // "plugin:fs|remove" command.
  const auto refused = shell::check_plugin_call(c, from_main("plugin:fs|remove"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Command plugin:fs|remove not allowed by ACL");
  // "exists" is granted and not denied, so it passes.
  EXPECT_TRUE(shell::check_plugin_call(c, from_main("plugin:fs|exists")));
}

TEST(Capability, RefusesFaultyDescriptions) {
  // Each text breaks the rules one way, such as an array instead of an object, no windows, an
  // unknown origin, a permission without a plugin, a command holding '|', or fs path scopes
  // resolve_capability rejects.
  const char* faulty[] = {
      R"([])",
      R"({"origin": "own-content", "permissions": []})",
      R"({"origin": "nowhere", "windows": ["main"]})",
      R"({"origin": "own-content", "windows": ["main"], "permissions": [{"commands": ["x"]}]})",
      R"({"origin": "own-content", "windows": ["main"],
          "permissions": [{"plugin": "fs", "commands": ["a|b"]}]})",
      R"({"origin": "own-content", "windows": ["main"], "permissions": [{"plugin": "fs",
          "commands": ["write_text_file"], "scope": {"allow": [{"path": "/etc/**"}]}}]})",
      R"({"origin": "own-content", "windows": ["main"], "permissions": [{"plugin": "fs",
          "commands": ["write_text_file"], "scope": {"allow": [{"path": "$HOME/*.txt"}]}}]})",
      R"({"origin": "own-content", "windows": ["main"], "permissions": [{"plugin": "fs",
          "commands": ["write_text_file"], "scope": {"allow": [{"path": "$HOME/../x"}]}}]})",
      R"({"origin": "own-content", "windows": ["main"], "pluginScopes": {"fs": []}})",
  };
  for (const char* text : faulty) {
    EXPECT_FALSE(shell::resolve_capability(json::parse(text)).ok()) << text;
  }
}

}  // namespace
