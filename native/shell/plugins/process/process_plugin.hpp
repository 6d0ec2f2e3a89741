#pragma once

#include "shell/plugin.hpp"

namespace shell::plugins {

// "process": exit with a code, or start this program anew and exit.
class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool handle(PluginCall call) override;
};

}  // namespace shell::plugins
