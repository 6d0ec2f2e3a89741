#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/fs/fs_scope.hpp"

namespace shell::plugins {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.json" for the extension "json"
};

// What an open or save dialog is asked for.
struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::string folder;     // where the dialog starts; empty: the toolkit's choice
  std::string file_name;  // the name a save dialog proposes, or an open dialog selects
  bool multiple = false;
  bool directory = false;
};

// Reads {options: {title, defaultPath, filters, multiple, directory}} (or the same members
// at the top level). A defaultPath beginning with $DESKTOP, $DOWNLOAD, $HOME or $APPDATA
// starts in that folder; a defaultPath naming an existing folder starts there, any other
// splits into folder and file name.
FileDialogOptions read_file_dialog_options(const nlohmann::json& args, const FsAccess& folders);

struct MessageOptions {
  std::string message;
  std::string title;
  std::string kind = "info";  // "info", "warning" or "error"
  std::string ok_label;       // empty: the toolkit's own
  std::string cancel_label;
};

MessageOptions read_message_options(const nlohmann::json& args);

}  // namespace shell::plugins
