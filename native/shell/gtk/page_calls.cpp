#include "gtk_app.hpp"
#include "page_protocol.hpp"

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

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer data) {
  auto* window = static_cast<GtkAppWindow*>(data);
  auto answer = [pending = hold(reply, jsc_value_get_context(value))](const std::string& framed) {
    JSCValue* text = jsc_value_new_string(pending->js, framed.c_str());
    webkit_script_message_reply_return_value(pending->reply, text);
    g_object_unref(text);
  };
  const char* uri = webkit_web_view_get_uri(window->view);
  const std::string_view page_uri = uri ? uri : "";
  if (!jsc_value_is_string(value)) {
    window->receive(std::nullopt, page_uri, std::move(answer));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  window->receive(std::string_view(text), page_uri, std::move(answer));
  g_free(text);
  return TRUE;
}

}  // namespace

void connect_page_calls(WebKitUserContentManager* content, GtkAppWindow* window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel,
                                                                         nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), window);
}

}  // namespace shell::gtk
