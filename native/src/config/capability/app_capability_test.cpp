/*
 * Checks the generated capability table. Exactly the 120 listed plugin commands are allowed, each
 * for the content origin and both windows, and nothing is denied. File-system scopes combine
 * command and plugin scopes. check_plugin_call refuses a call when any of command name, window
 * label, origin or top-frame flag does not match.
 */
#include "config/capability/app_capability.hpp"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using shell::Origin;

const Origin kOwn = shell::content_origin();

TEST(AppCapability, GrantsExactlyTheTableOfCommands) {
  const auto& c = vk::config::app_capability();
  // Every command of the table by plugin (names separated by spaces), 120 in all.
  const std::map<std::string, std::string> table = {
      {"app", "name shell_version version"},
      {"dialog", "ask confirm message open save"},
      {"event", "emit emit_to listen unlisten"},
      {"fs",
       "copy_file exists fstat lstat mkdir open read read_dir read_file read_text_file "
       "read_text_file_lines read_text_file_lines_next remove rename scope-app-index "
       "scope-app-recursive seek stat unwatch watch write_file write_text_file"},
      {"http", "fetch fetch_cancel fetch_read_body fetch_send"},
      {"menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove "
       "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
      {"os", "arch exe_extension family hostname locale os_type platform version"},
      {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"process", "exit restart"},
      {"resources", "close"},
      {"shell", "open"},
      {"tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_menu "
       "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
      {"updater", "check download download_and_install install"},
      {"window",
       "available_monitors current_monitor cursor_position get_all_windows inner_position "
       "inner_size internal_toggle_maximize is_closable is_decorated is_enabled is_focused "
       "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
       "is_visible monitor_from_point outer_position outer_size primary_monitor scale_factor theme "
       "title"},
  };
  // Expands the table into full names of the form plugin:NAME|COMMAND; for example "fs" with
  // "stat" gives plugin:fs|stat, the form the capability keys its grants by.
  std::set<std::string> expected;
  for (const auto& [plugin, commands] : table) {
    std::istringstream names(commands);
    for (std::string command; names >> command;) {
      expected.insert("plugin:" + plugin + "|" + command);
    }
  }
  // Guards the table itself: a typo that repeats or drops a name changes this count before the
  // comparison with the grants is reached.
  ASSERT_EQ(expected.size(), 120u);
  std::set<std::string> granted;
  for (const auto& [name, entries] : c.allowed) {
    granted.insert(name);
    for (const auto& e : entries) {
      EXPECT_EQ(e.origin, kOwn) << name;
      EXPECT_EQ(e.windows, (std::vector<std::string>{"main", "main-splash"})) << name;
      // Only write_text_file carries a command scope; every other entry has none, so it gets only
      // the plugin's scope, as scopes_for shows below.
      EXPECT_EQ(e.scope.has_value(), name == "plugin:fs|write_text_file") << name;
    }
  }
  // Set equality catches both extra grants and missing ones.
  EXPECT_EQ(granted, expected);
  EXPECT_TRUE(c.denied.empty());
}

TEST(AppCapability, ScopesOfTheFileSystemPlugin) {
  const auto& c = vk::config::app_capability();
  // command_scopes is keyed by number; its single entry, 1, is the scope that write_text_file's
  // grant refers to, as the scopes_for checks below bear out.
  ASSERT_EQ(c.command_scopes.size(), 1u);
  const shell::PathScope write{{"$DESKTOP/**", "$DOWNLOAD/**", "$HOME/**", "$APPDATA/**"}, {}};
  EXPECT_EQ(c.command_scopes.at(1), write);
  const shell::PathScope fs{{"$DOWNLOAD", "$DOWNLOAD/**"}, {}};
  ASSERT_EQ(c.plugin_scopes.size(), 1u);
  EXPECT_EQ(c.plugin_scopes.at("fs"), fs);
  // The command's own scope comes first, then the plugin's. A command without one gets only the
  // plugin's, and a command of a plugin with no scopes gets none.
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
  // Each refused case changes one thing from an allowed call: a label that only starts like a
  // window's, an unknown or empty label, a command outside the table, a different scheme, host or
  // port, or a call from a frame that is not the top one.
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
    const auto allowed = shell::check_plugin_call(vk::config::app_capability(),
                                                  {c.command, c.label, *origin, c.top_frame});
    if (c.allowed) {
      EXPECT_TRUE(allowed) << c.command << " " << c.label << " " << c.origin;
    } else {
      // ASSERT rather than EXPECT, since error() is read next and only a refusal has one.
      ASSERT_FALSE(allowed) << c.command << " " << c.label << " " << c.origin;
      // Every refusal gives the same message, naming only the command, so the text does not tell
      // which of label, origin or frame was wrong.
      EXPECT_EQ(allowed.error().text, std::string("Command ") + c.command + " not allowed by ACL")
          << c.label << " " << c.origin << " " << c.top_frame;
    }
  }
}

}  // namespace
