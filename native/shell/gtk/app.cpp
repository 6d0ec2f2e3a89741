#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "app_plugin.hpp"
#include "content_scheme.hpp"
#include "gtk_app.hpp"
#include "page_script.hpp"
#include "runtime/runtime.hpp"

namespace shell {
namespace {

std::string random_key() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

gboolean run_function(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_function(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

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

// ---- PluginHost ------------------------------------------------------------

void App::Impl::post_to_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_function,
                             new std::function<void()>(std::move(fn)), delete_function);
}

void App::Impl::emit(std::string_view event, const nlohmann::json& payload,
                     std::string_view window_label) {
  std::string script = "window.__VK_SHELL__&&window.__VK_SHELL__.__emit(" +
                       nlohmann::json(event).dump() + "," + payload.dump() + ")";
  std::string label(window_label);
  post_to_main([this, script = std::move(script), label = std::move(label)] {
    std::vector<std::shared_ptr<GtkAppWindow>> targets;
    {
      std::lock_guard lock(windows_mutex);
      targets = windows;
    }
    for (const auto& window : targets) {
      if (window->open && (label.empty() || window->label() == label)) {
        webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
    }
  });
}

void App::Impl::queue_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_function, new std::function<void()>(std::move(fn)),
                  delete_function);
}

WindowHandle App::Impl::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& window : windows) {
    if (window->label() == label && window->open) {
      return window;
    }
  }
  return nullptr;
}

void App::Impl::exit(int code) {
  post_to_main([this, code] {
    exit_code = code;
    if (loop_running.exchange(false)) {
      gtk_main_quit();
    }
  });
}

void App::Impl::window_destroyed(GtkAppWindow* window) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex);
    std::erase_if(windows, [&](const auto& w) { return w.get() == window; });
    last = windows.empty();
  }
  // The first configured window is the application's own: closing it ends the
  // application even while other windows are open.
  const bool primary = !context.windows.empty() && window->label() == context.windows.front().label;
  if ((last || primary) && loop_running.exchange(false)) {
    gtk_main_quit();
  }
}

std::optional<std::string> App::Impl::create_windows() {
  if (windows_created) {
    return std::nullopt;
  }
  windows_created = true;
  // Shown windows first: their pages then start loading before the hidden ones'.
  for (const bool shown : {true, false}) {
    for (const WindowConfig& config : context.windows) {
      if (!config.create || config.visible != shown) {
        continue;
      }
      if (auto error = create_window(config)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

// ---- App -------------------------------------------------------------------

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

void App::run() {
  Impl* impl = impl_.release();  // lives until the process ends
  impl->loop_running = true;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        if (auto error = static_cast<Impl*>(data)->create_windows()) {
          std::cerr << "error while setting up the application: " << *error << '\n';
          end_process(static_cast<Impl*>(data)->runtime, 101);
        }
        return G_SOURCE_REMOVE;
      },
      impl, nullptr);
  gtk_main();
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

BuildResult AppBuilder::build(ApplicationContext context) && {
  if (!context.assets) {
    return std::string("the application context has no assets");
  }
  if (sodium_init() < 0) {
    return std::string("the random number source could not be initialised");
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::string("cannot open the display");
  }

  auto impl = std::make_unique<App::Impl>();
  impl->context = std::move(context);
#ifndef VK_SHELL_AUTOMATION
  // Only a build configured for it carries the code that hands the views to a driver.
  if (state_->allow_automation) {
    return std::string("this build of the shell does not allow automation");
  }
#endif
  impl->allow_automation = state_->allow_automation;
  impl->runtime = state_->runtime;
  impl->call_key = random_key();
  impl->data_directory = std::string(g_get_user_data_dir()) + "/" + impl->context.identifier;
  if (g_mkdir_with_parents(impl->data_directory.c_str(), 0700) != 0) {
    return "cannot create the data folder " + impl->data_directory + ": " + g_strerror(errno);
  }

  impl->router.add_plugin(std::make_unique<AppPlugin>(
      impl->context.product_name, impl->context.version, impl->context.identifier));
  for (PluginPtr& plugin : state_->plugins) {
    impl->router.add_plugin(std::move(plugin));
  }
  impl->router.set_handler(std::move(state_->handler));
  impl->router.set_access_check(std::move(state_->access_check));

  std::vector<std::string> plugin_scripts;
  for (const PluginPtr& plugin : impl->router.plugins()) {
    if (auto error = plugin->setup(*impl)) {
      return "plugin " + std::string(plugin->name()) + ": " + *error;
    }
    plugin_scripts.push_back(plugin->page_script());
  }
  impl->page_source = gtk::page_script(impl->call_key, plugin_scripts);

  const Icon& icon = impl->context.default_window_icon;
  if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  impl->web_context = impl->context_for(false);
  return App(std::move(impl));
}

}  // namespace shell
