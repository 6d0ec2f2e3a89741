#pragma once

#include <string>

#include "shell/plugin.hpp"

namespace shell::plugins {

// The version of this shell, as the app plugin's shell_version answers it.
inline constexpr std::string_view kShellVersion = "1.0.0";

// "app": the product name, the application's version and the shell's version.
class AppPlugin : public Plugin {
 public:
  explicit AppPlugin(std::string product_name) : product_name_(std::move(product_name)) {}
  std::string_view name() const override { return "app"; }
  bool handle(PluginCall call) override;

 private:
  std::string product_name_;
};

}  // namespace shell::plugins
