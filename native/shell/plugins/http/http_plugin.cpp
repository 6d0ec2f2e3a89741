/*
 * Answers the four fetch commands with refusals, since this plugin fetches nothing, and claims no
 * other command.
 */
#include "plugins/http/http_plugin.hpp"

#include "plugins/common/call.hpp"

namespace shell::plugins {

bool HttpPlugin::handle(PluginCall call) {
  if (call.command == "fetch") {
    const auto& args = arguments_object(call);
    // The address is read only to echo it in the refusal: first "url", then "url" inside a
    // "clientConfig" object.
    auto url = text_member(args, "url");
    if (const auto config = args.find("clientConfig");
        !url && config != args.end() && config->is_object()) {
      url = text_member(*config, "url");
    }
    reply_error(call.responder,
                "fetch refused: the http plugin has no URL scope, so no address "
                "may be fetched" +
                    (url ? ": " + *url : std::string()));
  } else if (call.command == "fetch_send" || call.command == "fetch_read_body" ||
             call.command == "fetch_cancel") {
    reply_error(call.responder, "no fetch request exists: the http plugin fetches nothing");
  } else {
    return false;
  }
  return true;
}

}  // namespace shell::plugins
