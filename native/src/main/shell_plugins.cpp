// The shell plugins of the application, with the updater's settings from the
// configuration and the fs scopes from the capability.
#include "main/shell_plugins.hpp"

#include "config/application_context.hpp"
#include "config/capability/app_capability.hpp"
#include "plugins/shell_plugins.hpp"

namespace vk {

std::vector<shell::PluginPtr> shell_plugins() {
  shell::plugins::ShellPluginSettings settings;
  settings.capability = &config::app_capability();
  settings.updater = config::plugin_settings().at("updater");
  return shell::plugins::make_shell_plugins(settings);
}

vk::Expected<void> check_plugin_access(const shell::PluginCallOrigin& call) {
  return shell::check_plugin_call(config::app_capability(), call);
}

}  // namespace vk
