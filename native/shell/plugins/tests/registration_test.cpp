/*
 * Checks that make_shell_plugins, given an empty capability, makes the eight plugins in a fixed
 * order, and that only shell, os and dialog bring a page script.
 */
#include <gtest/gtest.h>

#include "plugins/shell_plugins.hpp"

namespace {

TEST(ShellPlugins, AreMadeInRegistrationOrderWithTheirPageScripts) {
  const shell::Capability capability;
  const auto plugins = shell::plugins::make_shell_plugins({&capability, {}, {}});
  std::vector<std::string> names;
  std::vector<std::string> with_script;
  for (const auto& plugin : plugins) {
    names.emplace_back(plugin->name());
    if (!plugin->page_script().empty()) {
      with_script.emplace_back(plugin->name());
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"updater", "process", "fs", "shell", "os", "http",
                                             "dialog", "path"}));
  EXPECT_EQ(with_script, (std::vector<std::string>{"shell", "os", "dialog"}));
}

}  // namespace
