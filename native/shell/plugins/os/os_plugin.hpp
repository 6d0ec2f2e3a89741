#pragma once

#include <nlohmann/json.hpp>

#include "shell/plugin.hpp"

namespace shell::plugins {

// What the os plugin tells about the system: platform, arch, family, os_type, version,
// exe_extension, hostname, locale.
nlohmann::json os_facts();

// A locale text such as "de_DE.UTF-8@euro" as a language tag ("de-DE"); empty for "C",
// "POSIX" or nothing.
std::string language_tag(std::string_view locale);

// "os": the system's facts, also put on the page before its scripts run
// (window.__VK_SHELL__.os), so the page reads the platform without a call.
class OsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "os"; }
  std::string page_script() const override;
  bool handle(PluginCall call) override;
};

}  // namespace shell::plugins
