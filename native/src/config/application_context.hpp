#pragma once

#include <vector>

#include "shell/assets.hpp"
#include "shell/context.hpp"

namespace vk::config {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kSplashWindow = "main-splash";

inline constexpr const char* kProductName = "vrel-korden-staging";
inline constexpr const char* kVersion = "1.1.1-rc1";
inline constexpr const char* kIdentifier = "id.quintrel.vrelkorden";

// Everything fixed when the program is built, assembled from constants. Throws only
// if one of the parsed constants does not parse (it cannot with the values here).
shell::ApplicationContext build_application_context();

// The two window definitions, `main` first.
std::vector<shell::WindowConfig> window_configs();

// The plugins' settings object: the updater's section only.
nlohmann::json plugin_settings();

// 32 x 32 RGBA picture, the same as icons/32x32.png.
shell::Icon default_window_icon();

// The front end's files as compiled into the executable.
const shell::Assets& embedded_assets();

}  // namespace vk::config
