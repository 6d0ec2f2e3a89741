#include <glib.h>

#include "plugins/fs/fs_scope.hpp"

namespace shell::plugins {

UserFolders user_folders(const std::string& app_data_dir) {
  const std::string home = g_get_home_dir();
  const auto special = [&](GUserDirectory which, const char* fallback) {
    // GLib reads the XDG user-dirs file; it answers the home folder when none is set.
    const char* dir = g_get_user_special_dir(which);
    return dir && home != dir ? std::string(dir) : home + "/" + fallback;
  };
  return UserFolders{special(G_USER_DIRECTORY_DESKTOP, "Desktop"),
                     special(G_USER_DIRECTORY_DOWNLOAD, "Downloads"), home, app_data_dir};
}

}  // namespace shell::plugins
