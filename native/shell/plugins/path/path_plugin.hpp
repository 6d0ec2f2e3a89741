#pragma once

#include <optional>

#include "plugins/fs/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// "path": the user's folders by name and lexical path operations, so the page need not know
// the platform's folders or separators. Reads nothing from the disk but the folders' names.
class PathPlugin : public Plugin {
 public:
  explicit PathPlugin(std::optional<UserFolders> folders = std::nullopt)
      : folders_(std::move(folders)) {}

  std::string_view name() const override { return "path"; }
  vk::Expected<void> setup(PluginHost& host) override;
  bool handle(PluginCall call) override;

 private:
  std::optional<UserFolders> folders_;
};

}  // namespace shell::plugins
