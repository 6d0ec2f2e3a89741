#include "config/capability/app_capability.hpp"

#include <set>

#include <gtest/gtest.h>

namespace {

using shell::Origin;

const Origin kOwn = shell::content_origin();

TEST(AppCapability, GrantsExactlyTheTableOfCommands) {
  const auto& c = vk::config::app_capability();
  EXPECT_EQ(c.allowed.size(), 120u);
  EXPECT_TRUE(c.denied.empty());
  std::map<std::string, int> per_plugin;
  for (const auto& [name, entries] : c.allowed) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    per_plugin[name.substr(7, name.find('|') - 7)]++;
    for (const auto& e : entries) {
      EXPECT_EQ(e.origin, kOwn) << name;
      EXPECT_EQ(e.windows, (std::vector<std::string>{"main", "main-splash"})) << name;
      EXPECT_EQ(e.scope.has_value(), name == "plugin:fs|write_text_file") << name;
    }
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 3},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"fs", 22},
                                                    {"http", 4},
                                                    {"menu", 22},
                                                    {"os", 8},
                                                    {"path", 8},
                                                    {"process", 2},
                                                    {"resources", 1},
                                                    {"shell", 1},
                                                    {"tray", 11},
                                                    {"updater", 4},
                                                    {"window", 25}}));
}

TEST(AppCapability, ScopesOfTheFileSystemPlugin) {
  const auto& c = vk::config::app_capability();
  ASSERT_EQ(c.command_scopes.size(), 1u);
  const shell::PathScope write{{"$DESKTOP/**", "$DOWNLOAD/**", "$HOME/**", "$APPDATA/**"}, {}};
  EXPECT_EQ(c.command_scopes.at(1), write);
  const shell::PathScope fs{{"$DOWNLOAD", "$DOWNLOAD/**"}, {}};
  ASSERT_EQ(c.plugin_scopes.size(), 1u);
  EXPECT_EQ(c.plugin_scopes.at("fs"), fs);
  EXPECT_EQ(shell::scopes_for(c, "plugin:fs|write_text_file"),
            (std::vector<shell::PathScope>{write, fs}));
  EXPECT_EQ(shell::scopes_for(c, "plugin:fs|read_text_file"), (std::vector<shell::PathScope>{fs}));
  EXPECT_TRUE(shell::scopes_for(c, "plugin:app|version").empty());
}

TEST(AppCapability, ChecksNameWindowOriginAndFrame) {
  struct Case {
    const char* command;
    const char* label;
    const char* origin;
    bool top_frame;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:app|version", "main", "app://localhost", true, true},
      {"plugin:app|version", "main-splash", "app://localhost", true, true},
      {"plugin:fs|write_text_file", "main", "app://localhost", true, true},
      {"plugin:updater|download_and_install", "main-splash", "app://localhost", true, true},
      {"plugin:app|version", "main-splash2", "app://localhost", true, false},
      {"plugin:app|version", "settings", "app://localhost", true, false},
      {"plugin:app|version", "", "app://localhost", true, false},
      {"plugin:window|close", "main", "app://localhost", true, false},
      {"plugin:webview|create_webview", "main", "app://localhost", true, false},
      {"plugin:fs|write_text_file_x", "main", "app://localhost", true, false},
      {"plugin:app|version", "main", "https://localhost", true, false},
      {"plugin:app|version", "main", "app://localhost.evil.example", true, false},
      {"plugin:app|version", "main", "app://localhost:8080", true, false},
      {"plugin:app|version", "main", "http://127.0.0.1:3100", true, false},
      {"plugin:app|version", "main", "app://localhost", false, false},
  };
  for (const auto& c : cases) {
    const auto origin = Origin::of(c.origin);
    ASSERT_TRUE(origin) << c.origin;
    const auto refusal = shell::check_plugin_call(vk::config::app_capability(),
                                                  {c.command, c.label, *origin, c.top_frame});
    if (c.allowed) {
      EXPECT_FALSE(refusal) << c.command << " " << c.label << " " << c.origin;
    } else {
      EXPECT_EQ(refusal, std::string("Command ") + c.command + " not allowed by ACL")
          << c.label << " " << c.origin << " " << c.top_frame;
    }
  }
}

}  // namespace
