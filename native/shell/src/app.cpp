/*
 * Builds the running application from what the builder collected, then runs the backend's event
 * loop and ends the process when the loop quits. build() checks the context, starts the backend
 * and makes the data folder. It then adds the shell's own "app" plugin ahead of the caller's
 * plugins and sets every plugin up in that order, gathering their page scripts. run() releases the
 * Impl so it outlives every callback, creates the windows as the loop's first job, and ends the
 * process with the loop's exit code, or with 101 when a window cannot be made.
 */
#include "shell/app.hpp"

#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "app_host.hpp"
#include "app_plugin.hpp"
#include "page_protocol.hpp"
#include "page_script.hpp"
#include "runtime/runtime.hpp"

namespace shell {
namespace {

// _exit skips the flushing that exit would do, so all three flushes below are needed or buffered
// output would be lost.
[[noreturn]] void end_process(vk::Runtime* runtime, int code) {
  // Calls still running end first (their exchanges fail, a write under way completes);
  // a worker that does not end in time is left behind.
  if (runtime != nullptr) {
    runtime->stop(std::chrono::seconds(5));
  }
  std::fflush(nullptr);
  std::cerr.flush();
  std::cout.flush();
  // Nothing of the program needs tearing down, so leave without running static
  // destructors.
  ::_exit(code);
}

}  // namespace

// ---- App -------------------------------------------------------------------

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  Impl* impl = impl_.release();  // lives until the process ends
  impl->loop_running = true;
  // The windows are made from inside the loop; a failure ends the process there with code 101 and
  // never comes back here.
  impl->backend->run_loop([impl] {
    if (auto created = impl->create_windows(); !created) {
      report_setup_error(created.error().text);
      end_process(impl->runtime, 101);
    }
  });
  // Reached once quit_loop has ended the loop; exit_code holds what the last exit() call set on
  // the loop's thread, 0 otherwise.
  end_process(impl->runtime, impl->exit_code);
}

// ---- AppBuilder ------------------------------------------------------------

struct AppBuilder::State {
  std::vector<PluginPtr> plugins;
  CommandHandler handler;
  AccessCheck access_check;
  bool allow_automation = false;
  vk::Runtime* runtime = nullptr;
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) {}
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  state_->plugins.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  state_->handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::access_check(AccessCheck check) {
  state_->access_check = std::move(check);
  return *this;
}

AppBuilder& AppBuilder::allow_automation(bool allow) {
  state_->allow_automation = allow;
  return *this;
}

AppBuilder& AppBuilder::runtime(vk::Runtime& runtime) {
  state_->runtime = &runtime;
  return *this;
}

// Only callable on an rvalue builder, since the plugins, handler and access check are moved out of
// its state; every failure returns before an App exists.
BuildResult AppBuilder::build(ApplicationContext context) && {
  if (!context.assets) {
    return vk::Failure{"the application context has no assets"};
  }
  // sodium_init returns -1 on failure and 0 or 1 once the library is ready, so only a negative
  // result refuses the build.
  if (sodium_init() < 0) {
    return vk::Failure{"the random number source could not be initialised"};
  }
  auto impl = std::make_unique<App::Impl>();
  impl->backend = make_backend(*impl);
  if (auto started = impl->backend->init(); !started) {
    return std::move(started).error();
  }

  impl->context = std::move(context);
#ifndef VK_SHELL_AUTOMATION
  // Only a build configured for it carries the code that hands the views to a driver.
  if (state_->allow_automation) {
    return vk::Failure{"this build of the shell does not allow automation"};
  }
#endif
  impl->allow_automation = state_->allow_automation;
  impl->runtime = state_->runtime;
  // A fresh key for each build; the channel script is built from it, and every page message is
  // read against it.
  impl->call_key = new_call_key();
  impl->data_directory = impl->backend->data_directory(impl->context.identifier);
  if (auto made = impl->backend->make_data_directory(impl->data_directory); !made) {
    return std::move(made).error();
  }

  // The shell's plugin goes in first, ahead of the caller's, so it is also the first one set up
  // below.
  impl->router.add_plugin(std::make_unique<AppPlugin>(
      impl->context.product_name, impl->context.version, impl->context.identifier));
  for (PluginPtr& plugin : state_->plugins) {
    impl->router.add_plugin(std::move(plugin));
  }
  impl->router.set_handler(std::move(state_->handler));
  impl->router.set_access_check(std::move(state_->access_check));

  std::vector<std::string> plugin_scripts;
  for (const PluginPtr& plugin : impl->router.plugins()) {
    // The first plugin that fails to set up aborts the build, its name prefixed as in "plugin
    // updater: ...".
    if (auto set_up = plugin->setup(*impl); !set_up) {
      return vk::Failure{"plugin " + std::string(plugin->name()) + ": " + set_up.error().text};
    }
    plugin_scripts.push_back(plugin->page_script());
  }
  impl->channel_source = channel_script(impl->call_key);
  impl->page_source = page_script(plugin_scripts);
  // Reached only when every plugin was set up.
  impl->backend->prepare(impl->context);
  return App(std::move(impl));
}

}  // namespace shell
