#include <cstring>

#include "gtk_app.hpp"
#include "page_protocol.hpp"
#include "page_script.hpp"

namespace shell::gtk {
namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

std::shared_ptr<PendingReply> hold(WebKitScriptMessageReply* reply, JSCContext* js) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  // WebKit objects are released on the loop's thread, whichever thread drops the
  // last copy (a worker's responder may be the last to let go).
  return std::shared_ptr<PendingReply>(new PendingReply{reply, js}, [](PendingReply* p) {
    const auto release = [](gpointer data) -> gboolean {
      auto* pending = static_cast<PendingReply*>(data);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->js);
      delete pending;
      return G_SOURCE_REMOVE;
    };
    if (g_main_context_is_owner(g_main_context_default())) {
      release(p);
    } else {
      g_idle_add(release, p);
    }
  });
}

// The message's bytes, taken only when its length allows: the length is read first, so a
// text past the limit is never converted. Each UTF-16 unit of it is at least one UTF-8 byte.
PageText take_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) {
    return PageText::of_kind(PageText::Kind::not_text);
  }
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const double units = jsc_value_to_double(length);
  g_object_unref(length);
  if (units > static_cast<double>(kMaxMessageBytes)) {
    return PageText::of_kind(PageText::Kind::too_long);
  }
  char* text = jsc_value_to_string(value);
  const std::size_t size = std::strlen(text);
  return PageText{PageText::Kind::text, std::shared_ptr<const char>(text, g_free), size};
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer data) {
  auto* window = static_cast<GtkAppWindow*>(data);
  auto answer = [pending = hold(reply, jsc_value_get_context(value))](const std::string& framed) {
    // From the bytes and their length: an ASCII reply becomes a string of bytes at once, with
    // no UTF-16 copy in between (the reply may be megabytes, and this is the loop's thread).
    GBytes* bytes = g_bytes_new_static(framed.data(), framed.size());
    JSCValue* text = jsc_value_new_string_from_bytes(pending->js, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending->reply, text);
    g_object_unref(text);
  };
  const char* uri = webkit_web_view_get_uri(window->view);
  window->receive(take_text(value), uri ? uri : "", std::move(answer));
  return TRUE;
}

}  // namespace

void connect_page_calls(WebKitUserContentManager* content, GtkAppWindow* window) {
  // Only in the channel script's world: no script of the page, and nothing in a frame, has it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel,
                                                                         kScriptWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), window);
}

}  // namespace shell::gtk
