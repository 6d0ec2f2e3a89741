// Process entry: the start-up order and nothing else. Everything the program does
// afterwards happens in the command handler and in the page that calls it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "config/application_context.hpp"
#include "dotenv/dotenv.hpp"
#include "main/invoke_handler.hpp"
#include "main/shell_plugins.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/sized_thread.hpp"

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& line) {
  std::cerr << line << '\n';
  std::cerr.flush();
  ::_exit(101);  // at once, without any clean-up
}

}  // namespace

int main() {
  // A closed standard output or error must not end the program: writes to it then fail,
  // and every writer ignores that. Set before any thread starts, so all of them inherit it.
  std::signal(SIGPIPE, SIG_IGN);
  // Optional settings; every failure is ignored silently, but for a variable too long to
  // pass on to the web engine's processes, which is named on the error stream and skipped.
  (void)vk::dotenv::load(&std::cerr);

  // Lives until the process ends: the application stops it on its way out.
  vk::Runtime runtime;
  shell::AppBuilder builder;
  builder.runtime(runtime);
  for (shell::PluginPtr& plugin : vk::shell_plugins()) {
    builder.plugin(std::move(plugin));
  }
  builder.invoke_handler(vk::command_handler(runtime.executor()));
  builder.access_check(&vk::check_plugin_access);
#ifdef VK_ALLOW_AUTOMATION
  builder.allow_automation(true);
#endif

  auto built = shell::run_with_stack<shell::ApplicationContext>(
      kContextStack, "context-build", [] { return vk::config::build_application_context(); });
  if (!built) {
    fail("unable to create thread with 8MiB stack: " + built.error().text);
  }
  if (!built.value()) {
    fail("the application context failed during its creation");
  }

  auto app = std::move(builder).build(std::move(*built.value()));
  if (!app) {
    fail("error while running the application: " + app.error().text);
  }
  std::move(app).value().run();
}
