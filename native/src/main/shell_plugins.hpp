#pragma once

#include <vector>

#include "shell/plugin.hpp"

namespace vk {

// The shell plugins of the application, each made by its default constructor, in
// the order they are registered: updater, process, fs, shell, os, http, dialog.
std::vector<shell::PluginPtr> shell_plugins();

}  // namespace vk
