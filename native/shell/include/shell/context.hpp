#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/assets.hpp"
#include "shell/semver.hpp"
#include "shell/window_config.hpp"

namespace shell {

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

struct BuildInputs {
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Everything fixed when the program is built. The shell owns it once the
// application is built, and never changes it.
struct ApplicationContext {
  std::string product_name;
  std::string version;     // as the application reports it
  std::string identifier;  // also names the per-user data folder
  std::vector<WindowConfig> windows;
  std::optional<std::string> content_security_policy;  // none: pages are served without one
  BuildInputs build;
  nlohmann::json plugin_settings = nlohmann::json::object();  // keyed by plugin name
  PackageInfo package;
  Icon default_window_icon;
  std::shared_ptr<const Assets> assets;
  // What the access check needs of the capability, owned here so it lives as long
  // as the application; the shell itself does not read it.
  std::shared_ptr<const void> capability;
};

}  // namespace shell
