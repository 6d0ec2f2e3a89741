/*
 * Opens web, mail and phone addresses in the user's default handler. open_refusal checks the
 * address's length, its scheme, that something follows the scheme, and that it holds no spaces or
 * control bytes. An allowed address is launched on the main thread through the host. The page
 * script routes left clicks on "_blank" links with such schemes to the same "open" command.
 */
#include "plugins/shell/shell_plugin.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "plugins/common/call.hpp"

namespace shell::plugins {

// An empty success means the address may be opened; otherwise the failure carries the reason.
vk::Expected<void> open_refusal(std::string_view address) {
  if (address.size() > kMaxAddressBytes) {
    return vk::Failure{"address too long: " + std::to_string(address.size()) + " bytes (at most " +
                       std::to_string(kMaxAddressBytes) + ")"};
  }
  const vk::Failure refusal{"only http, https, mailto and tel addresses can be opened: " +
                            std::string(address)};
  std::string lower(address.substr(0, std::min<std::size_t>(address.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool web = lower.starts_with("http://") || lower.starts_with("https://");
  const bool other = lower.starts_with("mailto:") || lower.starts_with("tel:");
  // The index just past the scheme: "tel:" alone gives 4, equal to its length, so it is refused,
  // while "mailto:a" gives 7 and passes.
  const std::size_t rest = web ? address.find("://") + 3 : address.find(':') + 1;
  // Any byte up to space, or DEL, anywhere in the address refuses it.
  if ((!web && !other) || rest >= address.size() ||
      std::any_of(address.begin(), address.end(),
                  [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return refusal;
  }
  return {};
}

ShellPlugin::ShellPlugin()
    : launcher_([](const std::string& address) -> vk::Expected<void> {
        GError* error = nullptr;
        // GIO picks the default application for the URI; its message goes into the failure, and
        // the error is freed either way.
        if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
          std::string text = "no application opened " + address + ": " +
                             (error ? error->message : "unknown error");
          g_clear_error(&error);
          return vk::Failure{std::move(text)};
        }
        return {};
      }) {}

std::string ShellPlugin::page_script() const {
  // Capture phase and the defaultPrevented check let page handlers act first; only an unmodified
  // primary click on an openable "_blank" link is taken over.
  return R"JS((function () {
  var OPENABLE = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var link = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!link || link.target !== "_blank" || !OPENABLE.test(link.href)) return;
    event.preventDefault();
    window.__VK_SHELL__.invoke("plugin:shell|open", { path: link.href }).catch(function (e) {
      console.error(e);
    });
  }, true);
})();
)JS";
}

bool ShellPlugin::handle(PluginCall call) {
  if (call.command != "open") {
    return false;
  }
  const auto address = text_member(arguments_object(call), "path");
  if (!address) {
    reply_error(call.responder, "missing text argument \"path\"");
    return true;
  }
  if (auto allowed = open_refusal(*address); !allowed) {
    reply_error(call.responder, allowed.error().text);
    return true;
  }
  // The launcher is copied and the call moved in, so the reply is sent only after the launch on
  // the main thread finishes.
  host_->post_to_main([launcher = launcher_, address = *address, call = std::move(call)] {
    if (auto launched = launcher(address); !launched) {
      reply_error(call.responder, launched.error().text);
    } else {
      reply_value(call.responder, nullptr);
    }
  });
  return true;
}

}  // namespace shell::plugins
