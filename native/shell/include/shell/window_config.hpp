#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window definition: the 47 options a window is created from. Defaults are
// the values an option takes when a definition does not set it. Sizes are logical
// pixels. Options without meaning on this platform are kept so definitions stay whole.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";    // "index.html" opens the content's root
  std::optional<std::string> title;  // unset: the shell's default title
  double width = 800;
  double height = 600;
  bool center = false;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool visible = true;
  bool create = true;
  bool drag_drop_enabled = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<Theme> theme;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<nlohmann::json> window_effects;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
};

inline constexpr const char* kDefaultWindowTitle = "Window";

}  // namespace shell
