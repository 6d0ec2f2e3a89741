#include "shell/router.hpp"

#include <exception>
#include <string_view>

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void reject(const Responder& responder, const std::string& text) {
  responder.respond(CommandReply::failure(nlohmann::json(text).dump()));
}

// A command that took the call may already have answered: the responder keeps that answer.
void fail(const Responder& responder, const std::string& name, const char* what) noexcept {
  try {
    const nlohmann::json text =
        "command " + name + " failed" + (what ? std::string(": ") + what : "");
    // An exception's text may be any bytes; the reply must still be JSON.
    responder.respond(
        CommandReply::failure(text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  } catch (...) {
    // Not even the failure could be framed (out of memory): the page's call stays open.
  }
}

}  // namespace

std::string not_found_text(const std::string& name) {
  return "Command " + name + " not found";
}

void Router::dispatch(CommandCall call, const Origin& origin, bool top_frame) const noexcept {
  // The page's call comes in through a toolkit callback: an exception must end here, as the
  // call's answer, not unwind through the toolkit into std::terminate.
  const Responder responder = call.responder;
  std::string name;
  try {
    name = call.name;
    route(std::move(call), origin, top_frame);
  } catch (const std::exception& fault) {
    fail(responder, name, fault.what());
  } catch (...) {
    fail(responder, name, nullptr);
  }
}

void Router::route(CommandCall call, const Origin& origin, bool top_frame) const {
  const Responder responder = call.responder;
  const bool own_page = top_frame && origin == content_origin();
  const std::string name = call.name;

  if (!std::string_view(name).starts_with(kPluginPrefix)) {
    if (!own_page) {
      reject(responder, "Command " + name + " not allowed from " + origin.to_string());
      return;
    }
    if (!handler_ || !handler_(std::move(call))) {
      reject(responder, not_found_text(name));
    }
    return;
  }

  if (access_check_) {
    const PluginCallOrigin from{name, call.window ? call.window->label() : std::string(), origin,
                                top_frame};
    if (auto allowed = access_check_(from); !allowed) {
      reject(responder, allowed.error().text);
      return;
    }
  } else if (!own_page) {
    reject(responder, "Command " + name + " not allowed from " + origin.to_string());
    return;
  }

  const std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar != std::string_view::npos) {
    const std::string_view plugin_name = rest.substr(0, bar);
    for (const PluginPtr& plugin : plugins_) {
      if (plugin->name() == plugin_name) {
        PluginCall plugin_call{std::string(rest.substr(bar + 1)), std::move(call.arguments),
                               std::move(call.window), call.responder};
        if (plugin->handle(std::move(plugin_call))) {
          return;
        }
        break;
      }
    }
  }
  reject(responder, not_found_text(name));
}

}  // namespace shell
