#pragma once

#include <memory>

#include "plugins/fs/fs_scope.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// "dialog": GTK's open and save dialogs and message dialogs, shown on the event-loop thread
// and answered when the user has chosen. Every file picked, and every folder picked in an
// open dialog, joins the fs plugin's allow list for this run. Its page script puts native
// dialogs in place of the page's alert and confirm (confirm then answers a promise).
class DialogPlugin : public Plugin {
 public:
  DialogPlugin(std::shared_ptr<PickedPaths> picked,
               std::optional<UserFolders> folders = std::nullopt);

  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override;
  vk::Expected<void> setup(PluginHost& host) override;
  bool handle(PluginCall call) override;

 private:
  std::shared_ptr<PickedPaths> picked_;
  std::optional<UserFolders> folders_;
  std::shared_ptr<const FsAccess> folder_names_;  // resolves "$DOWNLOAD" and the like
};

}  // namespace shell::plugins
