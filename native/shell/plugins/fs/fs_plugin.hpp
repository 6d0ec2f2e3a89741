#pragma once

#include <memory>

#include <asio/any_io_executor.hpp>

#include "plugins/fs/fs_scope.hpp"
#include "shell/capability.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// "fs": text and file access within the capability's folder scopes and the paths picked in
// this run's dialogs. Work runs on the workers given, never on the event loop.
class FsPlugin : public Plugin {
 public:
  // folders: when not given, the user's XDG folders and the host's data folder at setup.
  FsPlugin(const Capability& capability, std::shared_ptr<PickedPaths> picked,
           asio::any_io_executor workers, std::optional<UserFolders> folders = std::nullopt);

  std::string_view name() const override { return "fs"; }
  vk::Expected<void> setup(PluginHost& host) override;
  bool handle(PluginCall call) override;

 private:
  const Capability& capability_;
  std::shared_ptr<PickedPaths> picked_;
  asio::any_io_executor workers_;
  std::optional<UserFolders> folders_;
  std::shared_ptr<const FsAccess> access_;
};

}  // namespace shell::plugins
