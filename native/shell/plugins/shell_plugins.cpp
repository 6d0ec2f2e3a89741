/*
 * Builds the shell's plugins in registration order, passing each the parts of the settings it
 * takes. One PickedPaths object is made per call and handed to both the fs and dialog plugins, so
 * paths the dialog records are the ones fs later sees.
 */
#include "plugins/shell_plugins.hpp"

#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "plugins/http/http_plugin.hpp"
#include "plugins/os/os_plugin.hpp"
#include "plugins/path/path_plugin.hpp"
#include "plugins/process/process_plugin.hpp"
#include "plugins/shell/shell_plugin.hpp"

namespace shell::plugins {

UpdaterTestHooks updater_test_hooks_of_build() {
  // The hooks hold only the value the build defines as VK_UPDATE_CA_FILE.
  return UpdaterTestHooks{VK_UPDATE_CA_FILE};
}

std::vector<PluginPtr> make_shell_plugins(const ShellPluginSettings& settings) {
  auto picked = std::make_shared<PickedPaths>();
  std::vector<PluginPtr> plugins;
  plugins.push_back(std::make_unique<UpdaterPlugin>(settings.updater, settings.updater_test_hooks));
  plugins.push_back(std::make_unique<ProcessPlugin>());
  // settings.capability is dereferenced here without a check, so callers must set it; its default
  // is null.
  plugins.push_back(std::make_unique<FsPlugin>(*settings.capability, picked));
  plugins.push_back(std::make_unique<ShellPlugin>());
  plugins.push_back(std::make_unique<OsPlugin>());
  plugins.push_back(std::make_unique<HttpPlugin>());
  plugins.push_back(std::make_unique<DialogPlugin>(picked));
  plugins.push_back(std::make_unique<PathPlugin>());
  return plugins;
}

}  // namespace shell::plugins
