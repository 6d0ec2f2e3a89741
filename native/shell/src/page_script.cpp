#include "page_script.hpp"

#include "page_protocol.hpp"

namespace shell {
namespace {

// The page API. The channel object is taken once, before any page script runs,
// so a page cannot swap it. Replies come back as "1" or "0" followed by the
// success or failure value as JSON.
constexpr std::string_view kApi = R"JS(
(function () {
  "use strict";
  if (window.__VK_SHELL__) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers[@CHANNEL@];
  var key = @KEY@;
  var listeners = new Map();
  var nextId = 1;

  function bytesToBase64(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    var message;
    try {
      if (args instanceof ArrayBuffer) args = new Uint8Array(args);
      if (ArrayBuffer.isView(args)) {
        var bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message = JSON.stringify({ cmd: String(cmd), key: key, raw: bytesToBase64(bytes) });
      } else {
        message = JSON.stringify({ cmd: String(cmd), key: key, args: args });
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (!channel) return Promise.reject("the native side is not reachable");
    return channel.postMessage(message).then(function (reply) {
      var value = JSON.parse(reply.slice(1));
      if (reply.charAt(0) === "1") return value;
      throw value;
    });
  }

  function listen(event, handler) {
    var id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(function unlisten() {
      var handlers = listeners.get(event);
      if (handlers) handlers.delete(id);
    });
  }

  function emit(event, payload) {
    var handlers = listeners.get(event);
    if (!handlers) return;
    Array.from(handlers.values()).forEach(function (handler) {
      try {
        handler({ event: event, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  var api = { invoke: invoke, listen: listen };
  Object.defineProperty(api, "__emit", { value: emit });
  Object.defineProperty(window, "__VK_SHELL__", { value: api, enumerable: true });
})();
)JS";

void replace(std::string& text, std::string_view what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string page_script(std::string_view key, const std::vector<std::string>& plugin_scripts) {
  std::string script(kApi);
  replace(script, "@CHANNEL@", nlohmann::json(kMessageChannel).dump());
  replace(script, "@KEY@", nlohmann::json(key).dump());
  for (const std::string& plugin_script : plugin_scripts) {
    if (plugin_script.empty()) {
      continue;
    }
    // One plugin's failing script must not keep the others from running.
    script += "\ntry {\n" + plugin_script + "\n} catch (e) { console.error(e); }\n";
  }
  return script;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__VK_SHELL__&&window.__VK_SHELL__.__emit(" + nlohmann::json(event).dump() + "," +
         payload.dump() + ")";
}

}  // namespace shell
