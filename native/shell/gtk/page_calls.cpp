#include "page_calls.hpp"

#include "page_protocol.hpp"

namespace shell::gtk {
namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

void deliver(App::Impl& app, std::weak_ptr<GtkAppWindow> weak, std::uint64_t generation,
             std::shared_ptr<PendingReply> pending, CommandReply reply) {
  app.post_to_main(
      [weak = std::move(weak), generation, pending = std::move(pending), reply = std::move(reply)] {
        auto window = weak.lock();
        // A page that has gone (closed window, reload, navigation) no longer waits.
        if (window && window->open && window->page_generation == generation) {
          const std::string text = frame_reply(reply);
          JSCValue* value = jsc_value_new_string(pending->js, text.c_str());
          webkit_script_message_reply_return_value(pending->reply, value);
          g_object_unref(value);
        }
      });
}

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
  App::Impl& app = window->app();
  auto pending = hold(reply, jsc_value_get_context(value));
  auto weak = window->weak_from_this();
  const std::uint64_t generation = window->page_generation;

  const auto answer_now = [&](const std::string& text) {
    deliver(app, weak, generation, pending, CommandReply::failure(nlohmann::json(text).dump()));
  };

  if (!jsc_value_is_string(value)) {
    answer_now(malformed_call("the message is not a text"));
    return TRUE;
  }
  char* raw_text = jsc_value_to_string(value);
  auto read = read_page_message(raw_text, app.call_key);
  g_free(raw_text);
  if (auto* error = std::get_if<std::string>(&read)) {
    answer_now(*error);
    return TRUE;
  }
  auto* message = &std::get<PageMessage>(read);

  CommandCall call;
  call.name = std::move(message->name);
  call.arguments = std::move(message->arguments);
  call.window = window->shared_from_this();
  call.responder = Responder([&app, weak, generation, pending](CommandReply r) {
    deliver(app, weak, generation, pending, std::move(r));
  });

  const char* uri = webkit_web_view_get_uri(window->view);
  const Origin origin = Origin::of(uri ? uri : "").value_or(Origin{});
  app.router.dispatch(std::move(call), origin, message->top_frame);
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
