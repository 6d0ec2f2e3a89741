/*
 * Answers name, version and shell_version with a JSON text each; version is empty before setup
 * stores the host, and other commands return false.
 */
#include "plugins/app/app_plugin.hpp"

#include "plugins/common/call.hpp"

namespace shell::plugins {

bool AppPlugin::handle(PluginCall call) {
  if (call.command == "name") {
    reply_value(call.responder, product_name_);
  } else if (call.command == "version") {
    reply_value(call.responder, host_ ? host_->version() : std::string());
  } else if (call.command == "shell_version") {
    reply_value(call.responder, kShellVersion);
  } else {
    return false;
  }
  return true;
}

}  // namespace shell::plugins
