#pragma once

#include <memory>
#include <string>

#include "base/expected.hpp"
#include "shell/context.hpp"
#include "shell/plugin.hpp"
#include "shell/router.hpp"

namespace vk {
class Runtime;
}

namespace shell {

class App {
 public:
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop on this thread: creates the configured windows as soon as
  // it has started, and ends the process when the first configured window or the
  // last open one has closed. A window that cannot be created ends the process
  // with code 101. The runtime the builder was given is stopped first.
  [[noreturn]] void run();

 private:
  std::unique_ptr<Impl> impl_;
};

using BuildResult = vk::Expected<App>;

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;

  // Plugins are set up in the order they are added.
  AppBuilder& plugin(PluginPtr plugin);
  // Receives every call whose name does not begin with "plugin:".
  AppBuilder& invoke_handler(CommandHandler handler);
  // Decides on every "plugin:" call; without one only the content's top frame may call.
  AppBuilder& access_check(AccessCheck check);
  // Lets a WebDriver session control the web views. Only builds configured with
  // VK_ALLOW_AUTOMATION can; in any other, asking for it fails the build().
  AppBuilder& allow_automation(bool allow);
  // The runtime the application's tasks run on; stopped before the process ends. It
  // must outlive the App.
  AppBuilder& runtime(vk::Runtime& runtime);

  // Starts the toolkit and the web runtime and sets up the plugins; a failure when any
  // of that fails.
  BuildResult build(ApplicationContext context) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shell
