#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <mutex>

#include "app_host.hpp"

namespace shell::gtk {

// The loop and views of GTK 3 and WebKitGTK 4.1: one web context (and one for incognito
// windows, made on demand).
class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(App::Impl& app) : app_(app) {}

  vk::Expected<void> init() override;
  std::string data_directory(const std::string& identifier) const override;
  vk::Expected<void> make_data_directory(const std::string& path) override;
  void prepare(const ApplicationContext& context) override;
  void post_to_main(std::function<void()> fn) override;
  void queue_to_main(std::function<void()> fn) override;
  void post_reply(std::function<void()> fn) override;
  WebWindowPtr create_view(const WindowConfig& config, const WebWindowPtr& parent) override;
  void run_loop(std::function<void()> started) override;
  void quit_loop() override;

 private:
  WebKitWebContext* context_for(bool incognito);
  static gboolean hand_back_replies(gpointer self);

  App::Impl& app_;
  std::mutex replies_mutex_;
  std::deque<std::function<void()>> replies_;  // guarded by replies_mutex_
  bool replies_scheduled_ = false;             // guarded by replies_mutex_
  bool replies_backlogged_ = false;            // the loop's thread only
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebContext* ephemeral_context_ = nullptr;
};

// One window with its web view.
class GtkAppWindow final : public WebWindow {
 public:
  using WebWindow::WebWindow;

  void open_page(const std::string& uri, bool visible) override;
  void evaluate(const std::string& script) override;
  void present() override;
  void destroy() override;

  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
};

// Takes the page's calls on the view's script-message channel to the window.
void connect_page_calls(WebKitUserContentManager* content, GtkAppWindow* window);

}  // namespace shell::gtk
