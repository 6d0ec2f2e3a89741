/*
 * Answers the "version", "name" and "identifier" commands with the stored string encoded as JSON;
 * any other command returns false, leaving it unhandled.
 */
#include "app_plugin.hpp"

namespace shell {

bool AppPlugin::handle(PluginCall call) {
  const std::string* answer = nullptr;
  if (call.command == "version") {
    answer = &version_;
  } else if (call.command == "name") {
    answer = &product_name_;
  } else if (call.command == "identifier") {
    answer = &identifier_;
  } else {
    return false;
  }
  call.responder.respond(CommandReply::success(nlohmann::json(*answer).dump()));
  return true;
}

}  // namespace shell
