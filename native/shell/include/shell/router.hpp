#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "shell/command_call.hpp"
#include "shell/origin.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Where a plugin call came from, for the access check.
struct PluginCallOrigin {
  std::string command;  // the whole name, "plugin:NAME|COMMAND"
  std::string window_label;
  Origin origin;
  bool top_frame = false;
};

// Allows a call, or fails with the text it is refused with.
using AccessCheck = std::function<vk::Expected<void>(const PluginCallOrigin&)>;
// Reports whether it took the call; a call it takes is answered through its responder.
using CommandHandler = std::function<bool(CommandCall)>;

std::string not_found_text(const std::string& name);

// Hands each page call to its plugin or to the command handler, and answers every
// call that nobody takes, or whose handling throws. Runs on the one thread that reads the
// pages' messages, never on the event loop's: a plugin or handler that needs the loop posts
// its work there.
class Router {
 public:
  void add_plugin(PluginPtr plugin) { plugins_.push_back(std::move(plugin)); }
  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void set_access_check(AccessCheck check) { access_check_ = std::move(check); }
  std::vector<PluginPtr>& plugins() { return plugins_; }

  // origin: the calling page's; top_frame: whether the caller proved it is that
  // page's top frame. Calls of the application's own commands from anything but
  // the top frame of its own content are refused. An exception of the access check, a
  // plugin or the handler becomes the call's failure "command NAME failed: WHAT".
  void dispatch(CommandCall call, const Origin& origin, bool top_frame) const noexcept;

 private:
  void route(CommandCall call, const Origin& origin, bool top_frame) const;

  std::vector<PluginPtr> plugins_;
  CommandHandler handler_;
  AccessCheck access_check_;
};

}  // namespace shell
