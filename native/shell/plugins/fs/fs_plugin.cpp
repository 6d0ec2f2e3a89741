/*
 * Runs the fs commands off the event loop while checking paths against the capability's scopes and
 * the picked paths. setup builds a shared, read-only FsAccess from the given folders or the user's
 * folders, and handle needs it to exist first. Each known command is posted to the plugin's own
 * thread pool. There the optional base folder is looked up, the command runs on a Request, and its
 * reply text or error goes back through the call's responder.
 */
#include "plugins/fs/fs_plugin.hpp"

#include <asio/post.hpp>

#include "plugins/common/call.hpp"
#include "plugins/fs/fs_commands.hpp"

namespace shell::plugins {

namespace fs = std::filesystem;
using json = nlohmann::json;

FsPlugin::FsPlugin(const Capability& capability, std::shared_ptr<PickedPaths> picked,
                   std::optional<UserFolders> folders)
    : capability_(capability), picked_(std::move(picked)), folders_(std::move(folders)) {}

vk::Expected<void> FsPlugin::setup(PluginHost& host) {
  host_ = &host;
  // Folders passed at construction win over the user's folders at the host's data folder; picked_
  // is the same object the dialog side adds to, so later picks count.
  access_ = std::make_shared<const FsAccess>(folders_ ? *folders_ : user_folders(host.data_dir()),
                                             picked_);
  return {};
}

bool FsPlugin::handle(PluginCall call) {
  // False tells the caller the command is not this plugin's.
  if (!fs_commands::has_command(call.command)) {
    return false;
  }
  if (!access_) {
    reply_error(call.responder, "the fs plugin is not set up");
    return true;
  }
  // Scopes are gathered on the calling thread under "plugin:fs|" plus the command, before the work
  // is posted.
  auto scopes = scopes_for(capability_, "plugin:fs|" + call.command);
  asio::post(threads_,
             [access = access_, scopes = std::move(scopes), call = std::move(call)]() mutable {
               const json& args = arguments_object(call);
               fs::path base;
               // A "baseDir" of "$HOME" makes relative paths resolve against the home folder;
               // without it base stays empty and resolution uses the working folder.
               if (const auto dir = text_member(options_member(args), "baseDir")) {
                 base = access->folder_of(*dir);
                 if (base.empty()) {
                   reply_error(call.responder, "unknown base folder: " + *dir);
                   return;
                 }
               }
               const fs_commands::Request request{*access, std::move(scopes), args, base};
               auto result = *fs_commands::run(call.command, request);
               if (result) {
                 std::string text = fs_commands::reply_text(result.value());
                 result.value() = nullptr;  // the bytes go before the text travels on
                 call.responder.respond(CommandReply::success(std::move(text)));
               } else {
                 reply_error(call.responder, result.error().text);
               }
             });
  return true;
}

}  // namespace shell::plugins
