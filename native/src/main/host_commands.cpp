/*
 * Two commands the host answers itself: a greeting built from the given name, and closing the
 * splash window while showing the main one.
 */
#include "main/host_commands.hpp"

namespace vk::host {

ServiceResult greet(std::string_view name) {
  std::string text = "Hello, ";
  text += name;
  text += "! This greeting comes from the native host!";
  return nlohmann::json(std::move(text));
}

ServiceResult close_splashscreen(const shell::WindowHandle& calling_window) {
  if (!calling_window) {
    return Failure{"close_splashscreen needs a calling window"};
  }
  // The main window is shown even when the splash screen cannot close.
  vk::Expected<void> closed;
  // Nothing is tried when no splash window is found. A close failure is kept in `closed` and
  // reported only after the main window has been shown.
  if (auto splash = calling_window->find_window(kSplashWindow)) {
    closed = splash->close();
  }
  auto main_window = calling_window->find_window(kMainWindow);
  if (!main_window) {
    return Failure{"window `main` not found"};
  }
  if (auto shown = main_window->show(); !shown) {
    return Failure{"could not show window `main`: " + shown.error().text};
  }
  if (!closed) {
    return Failure{"could not close window `main-splash`: " + closed.error().text};
  }
  return nlohmann::json(nullptr);
}

}  // namespace vk::host
