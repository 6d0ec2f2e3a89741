#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/window.hpp"

namespace shell {

class GtkAppWindow;

// The running application: the toolkit's loop, one web context, the windows and
// the router. Lives until the process ends.
struct App::Impl final : PluginHost {
  ApplicationContext context;
  Router router;
  bool allow_automation = false;
  std::string call_key;     // known only to the page script
  std::string page_source;  // the page script with the plugins' scripts
  std::string data_directory;
  WebKitWebContext* web_context = nullptr;
  WebKitWebContext* ephemeral_context = nullptr;  // for incognito windows, made on demand
  bool windows_created = false;
  std::atomic<bool> loop_running{false};
  int exit_code = 0;
  // Stopped before the process ends.
  vk::Runtime* runtime = nullptr;

  mutable std::mutex windows_mutex;
  std::vector<std::shared_ptr<GtkAppWindow>> windows;

  // PluginHost
  void post_to_main(std::function<void()> fn) override;
  // Always runs fn later from the loop, even when called on the loop's thread.
  void queue_to_main(std::function<void()> fn);
  void emit(std::string_view event, const nlohmann::json& payload,
            std::string_view window_label) override;
  WindowHandle find_window(std::string_view label) const override;
  void exit(int code) override;
  const std::string& identifier() const override { return context.identifier; }
  const std::string& version() const override { return context.version; }
  std::string data_dir() const override { return data_directory; }
  nlohmann::json plugin_config(std::string_view plugin_name) const override {
    const auto it = context.plugin_settings.find(plugin_name);
    return it == context.plugin_settings.end() ? nlohmann::json() : *it;
  }

  // Creates the configured windows once; an error text when one cannot be made.
  std::optional<std::string> create_windows();
  std::optional<std::string> create_window(const WindowConfig& config);
  WebKitWebContext* context_for(bool incognito);
  void window_destroyed(GtkAppWindow* window);
};

// One window with its web view. Owned by App::Impl::windows while it is open.
class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
 public:
  GtkAppWindow(App::Impl& app, std::string label) : app_(app), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  std::optional<std::string> close() override;
  std::optional<std::string> show() override;
  WindowHandle find_window(std::string_view label) const override {
    return app_.find_window(label);
  }

  App::Impl& app() { return app_; }
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  // Counts the documents the view has committed; a reply is delivered only to
  // the document that made the call.
  std::uint64_t page_generation = 0;  // loop thread only
  std::atomic<bool> open{true};       // read from any thread

 private:
  App::Impl& app_;
  std::string label_;
};

}  // namespace shell
