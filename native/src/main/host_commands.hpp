#pragma once

#include <string>
#include <string_view>

#include "service/service_result.hpp"
#include "shell/window.hpp"

// The host's own in-place commands (the window hand-over and the greeting).
namespace vk::host {

inline constexpr std::string_view kSplashWindow = "main-splash";
inline constexpr std::string_view kMainWindow = "main";

// "Hello, <name>! " and a fixed sentence saying the native side answered.
ServiceResult greet(std::string_view name);

// Closes the splash window when it is still there and shows the main window; answers null.
// Without a main window, or when the shell refuses, the answer is a failure text: the
// process never ends here.
ServiceResult close_splashscreen(const shell::WindowHandle& calling_window);

}  // namespace vk::host
