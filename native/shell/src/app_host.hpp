#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend.hpp"
#include "serial_worker.hpp"
#include "shell/app.hpp"

namespace shell {

// The running application: one backend, the windows and the router. Lives until the
// process ends.
struct App::Impl final : PluginHost {
  ApplicationContext context;
  Router router;
  std::unique_ptr<Backend> backend;
  bool allow_automation = false;
  vk::Runtime* runtime = nullptr;  // stopped before the process ends
  std::string call_key;            // known only to the channel script
  std::string channel_source;      // the channel script, in a script world of its own
  std::string page_source;         // the page API with the plugins' scripts
  std::string data_directory;
  bool windows_created = false;
  std::atomic<bool> loop_running{false};
  int exit_code = 0;

  mutable std::mutex windows_mutex;
  std::vector<WebWindowPtr> windows;

  // Reads and routes the pages' messages, one at a time in the order they came, off the
  // loop's thread. Last, so that it ends before what its jobs use goes.
  SerialWorker reader;

  // PluginHost
  void post_to_main(std::function<void()> fn) override { backend->post_to_main(std::move(fn)); }
  void emit(std::string_view event, const nlohmann::json& payload,
            std::string_view window_label) override;
  WindowHandle find_window(std::string_view label) const override { return open_window(label); }
  void exit(int code) override;
  const std::string& identifier() const override { return context.identifier; }
  const std::string& version() const override { return context.version; }
  std::string data_dir() const override { return data_directory; }
  nlohmann::json plugin_config(std::string_view plugin_name) const override;

  // Creates the configured windows once; a failure when one cannot be made.
  vk::Expected<void> create_windows();
  vk::Expected<void> create_window(const WindowConfig& config);
  WebWindowPtr open_window(std::string_view label) const;
  // The first window made, for a driver that asks for the application's view.
  WebWindowPtr first_window() const;
  void window_destroyed(WebWindow* window);
};

// What the process reports, on its error stream, when its windows cannot be made.
void report_setup_error(const std::string& error);

}  // namespace shell
