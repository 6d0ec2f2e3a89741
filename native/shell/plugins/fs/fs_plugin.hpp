#pragma once

#include <cstddef>
#include <memory>

#include <asio/thread_pool.hpp>

#include "plugins/fs/fs_scope.hpp"
#include "shell/capability.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// "fs": text and file access within the capability's folder scopes and the paths picked in
// this run's dialogs. Work runs on threads of the plugin's own, never on the event loop nor
// on the workers that serve other commands: a slow or stuck file delays only fs calls.
class FsPlugin : public Plugin {
 public:
  static constexpr std::size_t kThreads = 2;

  // folders: when not given, the user's XDG folders and the host's data folder at setup.
  FsPlugin(const Capability& capability, std::shared_ptr<PickedPaths> picked,
           std::optional<UserFolders> folders = std::nullopt);

  std::string_view name() const override { return "fs"; }
  vk::Expected<void> setup(PluginHost& host) override;
  bool handle(PluginCall call) override;

 private:
  const Capability& capability_;
  std::shared_ptr<PickedPaths> picked_;
  std::optional<UserFolders> folders_;
  std::shared_ptr<const FsAccess> access_;
  asio::thread_pool threads_{kThreads};  // last: stopped and joined before the rest goes
};

}  // namespace shell::plugins
