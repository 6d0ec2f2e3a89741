/*
 * Builds the scripts injected into pages by filling @NAME@ placeholders in two templates with
 * JSON-quoted values. A call goes from the page API's invoke, as a call event on the document, to
 * the channel script, which prefixes the key member and posts it. The channel script then sends
 * the reply back as a reply event that settles the pending promise. channel_script and page_script
 * must share kCallEvent, kReplyEvent and the size limit for that hand-off to work. event_script
 * delivers events from the shell to listeners registered with listen.
 */
#include "page_script.hpp"

#include "page_protocol.hpp"

namespace shell {
namespace {

// The call channel, in a script world of its own in the top frame: the only script that can
// reach the channel or knows the call key. It takes each message the page API hands it on the
// top frame's document ("ID MESSAGE"), adds the key, posts it and hands the reply back
// ("ID REPLY"). A frame of another origin cannot reach that document, and no frame has the
// channel in its own world.
constexpr std::string_view kChannel = R"JS(
(function () {
  "use strict";
  var channel = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers[@CHANNEL@];
  if (!channel) return;
  var keyMember = '{"key":' + @KEY@ + ",";
  document.addEventListener(@CALL@, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    event.preventDefault();
    var at = detail.indexOf(" ");
    var id = detail.slice(0, at);
    var message = detail.slice(at + 1);
    if (message.charAt(0) === "{" && message.charAt(1) === '"') {
      message = keyMember + message.slice(1);
    }
    function answer(reply) {
      document.dispatchEvent(new CustomEvent(@REPLY@, { detail: id + " " + reply }));
    }
    // Each UTF-16 unit is at least one UTF-8 byte: past the limit in units, it is past it in
    // bytes, and is answered here as the shell would, without being sent at all.
    if (message.length > @LIMIT@) {
      answer("0" + JSON.stringify(@TOO_LONG@));
      return;
    }
    waiting.push([message, answer]);
    post();
  }, true);

  // At most kMaxPosted calls are with the shell at once; the others wait here, in order. The
  // shell's loop then never has more of them to take in than it can between two frames.
  var waiting = [];
  var next = 0;
  var posted = 0;
  function post() {
    while (posted < @MAX_POSTED@ && next < waiting.length) {
      var call = waiting[next];
      waiting[next++] = undefined;
      if (next === waiting.length) {
        waiting = [];
        next = 0;
      }
      posted++;
      send(call[0], call[1]);
    }
  }
  function send(message, answer) {
    function done(reply) {
      posted--;
      answer(reply);
      post();
    }
    channel.postMessage(message).then(done, function (e) {
      done("0" + JSON.stringify(String(e)));
    });
  }
})();
)JS";

// The page API, in the page's own world. Replies come back as "1" or "0" followed by the
// success or failure value as JSON.
constexpr std::string_view kApi = R"JS(
(function () {
  "use strict";
  if (window.__VK_SHELL__) return;
  var listeners = new Map();
  var pending = new Map();
  var nextId = 1;
  var nextCall = 1;
  var dispatch = document.dispatchEvent.bind(document);
  var CallEvent = CustomEvent;

  document.addEventListener(@REPLY@, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var at = detail.indexOf(" ");
    var id = Number(detail.slice(0, at));
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var reply = detail.slice(at + 1);
    try {
      var value = JSON.parse(reply.slice(1));
    } catch (e) {
      call.reject(String(e));
      return;
    }
    if (reply.charAt(0) === "1") call.resolve(value);
    else call.reject(value);
  }, true);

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
        message = JSON.stringify({ cmd: String(cmd), raw: bytesToBase64(bytes) });
      } else {
        message = JSON.stringify({ cmd: String(cmd), args: args });
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    // Past the limit in UTF-16 units, it is past it in UTF-8 bytes: not worth handing over.
    if (message.length > @LIMIT@) return Promise.reject(@TOO_LONG@);
    var id = nextCall++;
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      var call = new CallEvent(@CALL@, { detail: id + " " + message, cancelable: true });
      // Taken (cancelled) by the channel's script, unless there is none.
      if (dispatch(call)) {
        pending.delete(id);
        reject("the native side is not reachable");
      }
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

// How many calls the channel script has with the shell at once.
constexpr int kMaxPosted = 64;

// Replaces only the first occurrence, which is enough because each placeholder appears once in
// each template; a missing placeholder leaves the text as it is.
void replace(std::string& text, std::string_view what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string channel_script(std::string_view key) {
  std::string script(kChannel);
  // Dumping a value as JSON makes it a valid quoted JavaScript string literal.
  replace(script, "@CHANNEL@", nlohmann::json(kMessageChannel).dump());
  // Dumped twice: key abc becomes the JSON text "abc", and that text becomes a JavaScript string.
  // The script then builds the member {"key":"abc", and splices it in front of the message's first
  // key.
  replace(script, "@KEY@", nlohmann::json(nlohmann::json(key).dump()).dump());
  replace(script, "@CALL@", nlohmann::json(kCallEvent).dump());
  replace(script, "@REPLY@", nlohmann::json(kReplyEvent).dump());
  // A bare number compared with message.length in UTF-16 units. Going over it in units means going
  // over it in UTF-8 bytes.
  replace(script, "@LIMIT@", std::to_string(kMaxMessageBytes));
  // The channel script answers with the same failure text the shell would send. It adds the "0"
  // frame itself, while the page API rejects with the text directly.
  replace(script, "@TOO_LONG@", nlohmann::json(message_too_long()).dump());
  replace(script, "@MAX_POSTED@", std::to_string(kMaxPosted));
  return script;
}

// The plugin scripts follow the API in the order given, so each one can already use
// window.__VK_SHELL__.
std::string page_script(const std::vector<std::string>& plugin_scripts) {
  std::string script(kApi);
  replace(script, "@CALL@", nlohmann::json(kCallEvent).dump());
  replace(script, "@REPLY@", nlohmann::json(kReplyEvent).dump());
  replace(script, "@LIMIT@", std::to_string(kMaxMessageBytes));
  replace(script, "@TOO_LONG@", nlohmann::json(message_too_long()).dump());
  for (const std::string& plugin_script : plugin_scripts) {
    // Empty scripts are skipped rather than wrapped in an empty try block.
    if (plugin_script.empty()) {
      continue;
    }
    // One plugin's failing script must not keep the others from running.
    script += "\ntry {\n" + plugin_script + "\n} catch (e) { console.error(e); }\n";
  }
  return script;
}

// For event "ready" with payload {"a":1} this gives
// window.__VK_SHELL__&&window.__VK_SHELL__.__emit("ready",{"a":1}). The guard makes the script do
// nothing on a page without the API.
std::string event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__VK_SHELL__&&window.__VK_SHELL__.__emit(" + nlohmann::json(event).dump() + "," +
         payload.dump() + ")";
}

}  // namespace shell
