#pragma once

#include "shell/plugin.hpp"

namespace shell::plugins {

// "http": registered without a URL scope, so it fetches nothing.
class HttpPlugin : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
  bool handle(PluginCall call) override;
};

}  // namespace shell::plugins
