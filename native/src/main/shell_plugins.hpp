#pragma once

#include <string>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/router.hpp"

namespace vk {

// The shell plugins of the application in the order they are registered: updater,
// process, fs, shell, os, http, dialog (then path, which the page's file dialogs use).
// The fs plugin works on threads of its own, never on the workers of the commands.
std::vector<shell::PluginPtr> shell_plugins();

// The router's check of every "plugin:" call against app-capability.
vk::Expected<void> check_plugin_access(const shell::PluginCallOrigin& call);

}  // namespace vk
