// Stand-ins for the seven shell plugins until their real implementations are in:
// each is registered under its name and handles no command yet.
#include "main/shell_plugins.hpp"

namespace vk {
namespace {

class NamedPlugin final : public shell::Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(shell::PluginCall) override { return false; }

 private:
  std::string_view name_;
};

}  // namespace

std::vector<shell::PluginPtr> shell_plugins() {
  std::vector<shell::PluginPtr> plugins;
  for (std::string_view name : {"updater", "process", "fs", "shell", "os", "http", "dialog"}) {
    plugins.push_back(std::make_unique<NamedPlugin>(name));
  }
  return plugins;
}

}  // namespace vk
