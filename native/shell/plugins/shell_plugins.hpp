#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/updater/updater_plugin.hpp"
#include "shell/capability.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// The updater's test hooks this build was configured with (none in a shipped build).
UpdaterTestHooks updater_test_hooks_of_build();

// What the application gives its plugins.
struct ShellPluginSettings {
  const Capability* capability = nullptr;  // the fs plugin reads its scopes here; must outlive
  nlohmann::json updater = nlohmann::json::object();  // the configuration's "updater" object
  UpdaterTestHooks updater_test_hooks = updater_test_hooks_of_build();
};

// The shell's plugins in the order they are registered: updater, process, fs, shell, os,
// http, dialog, then path (the shell adds its own app plugin). The dialog and fs plugins share one
// list of picked paths; the fs plugin works on threads of its own.
std::vector<PluginPtr> make_shell_plugins(const ShellPluginSettings& settings);

}  // namespace shell::plugins
