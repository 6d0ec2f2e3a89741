#pragma once

#include <string>

#include "shell/plugin.hpp"

namespace shell {

// The shell's own "app" plugin: what the page may ask about the application itself.
class AppPlugin final : public Plugin {
 public:
  AppPlugin(std::string product_name, std::string version, std::string identifier)
      : product_name_(std::move(product_name)),
        version_(std::move(version)),
        identifier_(std::move(identifier)) {}

  std::string_view name() const override { return "app"; }
  bool handle(PluginCall call) override;

 private:
  std::string product_name_;
  std::string version_;
  std::string identifier_;
};

}  // namespace shell
