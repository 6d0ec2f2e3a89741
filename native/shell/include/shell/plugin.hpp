#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "shell/command_call.hpp"

namespace shell {

// What a plugin may ask of the running application. The GTK shell implements it;
// tests give a fake. Every member may be called from any thread unless noted.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Runs fn on the event-loop thread (at once when already there).
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Delivers an event to the pages of every window (label empty) or of one window.
  virtual void emit(std::string_view event, const nlohmann::json& payload,
                    std::string_view window_label = {}) = 0;
  virtual WindowHandle find_window(std::string_view label) const = 0;
  // Ends the process with this code after the loop has run what is queued.
  virtual void exit(int code) = 0;
  // The application's identifier, version and per-user data folder.
  virtual const std::string& identifier() const = 0;
  virtual const std::string& version() const = 0;
  virtual std::string data_dir() const = 0;
  // The plugin's section of the configuration's plugin settings; null when none.
  virtual nlohmann::json plugin_config(std::string_view plugin_name) const {
    (void)plugin_name;
    return nullptr;
  }
};

// A call of "plugin:NAME|COMMAND", after the capability has allowed it.
struct PluginCall {
  std::string command;  // the part after "|"
  Arguments arguments;
  WindowHandle window;
  Responder responder;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Script injected into every page of the application's own content before its scripts.
  virtual std::string page_script() const { return {}; }
  // Called once when the application is built; a failure fails the build.
  virtual vk::Expected<void> setup(PluginHost& host) {
    host_ = &host;
    return {};
  }
  // Handles one call; false when the plugin has no such command (the shell then
  // rejects it as not found). The call must be answered exactly once when true.
  virtual bool handle(PluginCall call) = 0;

 protected:
  PluginHost* host_ = nullptr;
};

using PluginPtr = std::unique_ptr<Plugin>;

}  // namespace shell
