/*
 * Implements the application's side of the windows. A WebWindow hands each page message to the
 * serial reader, which reads it against the call key and dispatches it through the router. The
 * reply comes back on the loop's thread only while the same page is still shown. App::Impl keeps
 * the window list under windows_mutex, creates the configured windows once, emits events by
 * running a script in matching windows, and quits the loop when the last or the primary window
 * goes.
 */
#include "app_host.hpp"

#include <iostream>

#include "page_protocol.hpp"
#include "page_script.hpp"
#include "shell/origin.hpp"

namespace shell {
namespace {

// "index.html" maps to the origin's root with a trailing slash; "app.html" and "/app.html" both
// map to the origin followed by "/app.html".
std::string content_uri_for(const std::string& url) {
  const std::string root = content_origin().to_string();
  if (url == "index.html") {
    return root + "/";
  }
  return root + (url.starts_with("/") ? url : "/" + url);
}

}  // namespace

bool may_load(std::string_view uri) {
  return is_content_uri(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

void report_setup_error(const std::string& error) {
  std::cerr << "error while setting up the application: " << error << '\n';
}

// ---- WebWindow -------------------------------------------------------------------

PageText PageText::of(std::string text) {
  // The aliasing shared_ptr keeps the whole string alive while pointing at its characters, so the
  // bytes are held without a copy.
  auto owned = std::make_shared<const std::string>(std::move(text));
  const std::size_t size = owned->size();
  return PageText{Kind::text, std::shared_ptr<const char>(owned, owned->data()), size};
}

void WebWindow::receive(PageText text, std::string_view page_uri, Answer answer) {
  App::Impl& app = app_;
  const std::weak_ptr<WebWindow> weak = weak_from_this();
  // Taken now, on the loop's thread; a page committed since then has a higher generation, so its
  // predecessor's late replies are dropped.
  const std::uint64_t generation = page_generation_;
  // app is captured by reference, which holds because the Impl lives until the process ends; the
  // window only weakly, so a pending reply does not keep it alive.
  auto deliver = [&app, weak, generation, answer = std::move(answer)](CommandReply reply) {
    app.backend->post_reply([weak, generation, answer, reply = std::move(reply)]() mutable {
      auto window = weak.lock();
      // A page that has gone (closed window, reload, navigation) no longer waits.
      if (window && window->open_ && window->page_generation_ == generation) {
        answer(frame_reply(std::move(reply)));
      }
    });
  };
  // The loop only hands the bytes on: reading a message costs as much as it is long.
  app.reader.post([&app, text = std::move(text), origin = Origin::of(page_uri).value_or(Origin{}),
                   window = shared_from_this(), deliver = std::move(deliver)]() mutable {
    const auto answer_now = [&](const std::string& error) {
      deliver(CommandReply::failure(nlohmann::json(error).dump()));
    };
    switch (text.kind) {
      case PageText::Kind::not_text:
        answer_now(malformed_call("the message is not a text"));
        return;
      case PageText::Kind::too_long:
        answer_now(message_too_long());
        return;
      case PageText::Kind::text:
        break;
    }
    auto read = read_page_message(text.view(), app.call_key);
    text = PageText{};  // the page's bytes go before the call runs
    if (!read) {
      answer_now(read.error().text);
      return;
    }
    PageMessage& message = read.value();
    CommandCall call;
    call.name = std::move(message.name);
    call.arguments = std::move(message.arguments);
    call.window = std::move(window);
    // The call's only way to answer is through deliver, so its reply takes the checked path above.
    call.responder = Responder(std::move(deliver));
    app.router.dispatch(std::move(call), origin, message.top_frame);
  });
}

// open_ is cleared first, so replies, shows and closes still queued for this window find it
// closed.
void WebWindow::destroyed() {
  open_ = false;
  app_.window_destroyed(this);
}

vk::Expected<void> WebWindow::close() {
  // Without a running loop the queued job would never run, so the call is refused rather than
  // silently dropped.
  if (!app_.loop_running) {
    return vk::Failure{"the event loop is not running"};
  }
  // Queued rather than posted, so destroy runs later from the loop even when close is called on
  // the loop's thread.
  app_.backend->queue_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->open_) {
      self->destroy();
    }
  });
  return {};
}

vk::Expected<void> WebWindow::show() {
  // Only a window already closed fails here; one that closes before the posted job runs is skipped
  // silently.
  if (!open_) {
    return vk::Failure{"window " + label_ + " is closed"};
  }
  app_.post_to_main([weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->open_) {
      self->present();
    }
  });
  return {};
}

WindowHandle WebWindow::find_window(std::string_view label) const {
  return app_.find_window(label);
}

// ---- App::Impl -------------------------------------------------------------------

void App::Impl::emit(std::string_view event, const nlohmann::json& payload,
                     std::string_view window_label) {
  std::string script = event_script(event, payload);
  std::string label(window_label);
  // The list is copied under the lock and the scripts run after it is released, so evaluate never
  // runs while windows_mutex is held. An empty label reaches every open window.
  post_to_main([this, script = std::move(script), label = std::move(label)] {
    std::vector<WebWindowPtr> targets;
    {
      std::lock_guard lock(windows_mutex);
      targets = windows;
    }
    for (const auto& window : targets) {
      if (window->is_open() && (label.empty() || window->label() == label)) {
        window->evaluate(script);
      }
    }
  });
}

void App::Impl::exit(int code) {
  post_to_main([this, code] {
    // exit_code is written on the loop's thread, and the exchange calls quit_loop at most once,
    // even if a closing window also tries.
    exit_code = code;
    if (loop_running.exchange(false)) {
      backend->quit_loop();
    }
  });
}

nlohmann::json App::Impl::plugin_config(std::string_view plugin_name) const {
  const auto it = context.plugin_settings.find(plugin_name);
  // A plugin with no settings section gets a null JSON value.
  return it == context.plugin_settings.end() ? nlohmann::json() : *it;
}

WebWindowPtr App::Impl::open_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& window : windows) {
    if (window->label() == label && window->is_open()) {
      return window;
    }
  }
  return nullptr;
}

WebWindowPtr App::Impl::first_window() const {
  std::lock_guard lock(windows_mutex);
  // Windows are appended in creation order and removed when destroyed, so the front is the oldest
  // one still listed.
  return windows.empty() ? nullptr : windows.front();
}

void App::Impl::window_destroyed(WebWindow* window) {
  bool last = false;
  WebWindowPtr keep;  // the window is read below, after the list has let go of it
  {
    std::lock_guard lock(windows_mutex);
    // The matching pointer is copied into keep as it is erased, so the window stays alive while
    // its label is read below.
    std::erase_if(windows, [&](const auto& w) {
      if (w.get() != window) {
        return false;
      }
      keep = w;
      return true;
    });
    last = windows.empty();
  }
  // The first configured window is the application's own: closing it ends the
  // application even while other windows are open.
  const bool primary = !context.windows.empty() && window->label() == context.windows.front().label;
  // Only the first of several closing windows gets true from the exchange, so quit_loop runs once.
  if ((last || primary) && loop_running.exchange(false)) {
    backend->quit_loop();
  }
}

vk::Expected<void> App::Impl::create_windows() {
  // Later calls return success without making anything.
  if (windows_created) {
    return {};
  }
  windows_created = true;
  // Shown windows first: their pages then start loading before the hidden ones'.
  for (const bool shown : {true, false}) {
    for (const WindowConfig& config : context.windows) {
      // Each config with create set is made in exactly one of the two passes.
      if (!config.create || config.visible != shown) {
        continue;
      }
      if (auto created = create_window(config); !created) {
        return created;
      }
    }
  }
  return {};
}

vk::Expected<void> App::Impl::create_window(const WindowConfig& config) {
  if (config.label.empty()) {
    return vk::Failure{"a window needs a label"};
  }
  // Labels must be unique only among open windows; a closed window's label can be used again.
  if (open_window(config.label)) {
    return vk::Failure{"a window labelled " + config.label + " already exists"};
  }
  // Any URL with a scheme is refused, so every window loads a path under the content origin.
  if (config.url.find("://") != std::string::npos) {
    return vk::Failure{"window " + config.label + ": " + config.url +
                       " is not part of the application's content"};
  }
  // A parent label that names no open window gives a null parent, not an error.
  const WebWindowPtr parent = config.parent ? open_window(*config.parent) : nullptr;
  WebWindowPtr window = backend->create_view(config, parent);
  {
    // Listed before its page opens, so find_window and emit can reach it from the start.
    std::lock_guard lock(windows_mutex);
    windows.push_back(window);
  }
  window->open_page(content_uri_for(config.url), config.visible);
  return {};
}

}  // namespace shell
