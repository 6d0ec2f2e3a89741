#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "plugins/fs/fs_scope.hpp"

namespace shell::plugins {

// What a page may hand to GTK's dialogs, which lay out every text on the event loop: a
// longer text or longer list is refused before any dialog is made.
struct DialogLimits {
  static constexpr std::size_t kMessageBytes = 16 * 1024;  // a message dialog's text
  static constexpr std::size_t kLabelBytes =
      1024;                                       // titles, button labels, filter names, extensions
  static constexpr std::size_t kFilters = 64;     // filters of one dialog
  static constexpr std::size_t kExtensions = 64;  // extensions of one filter
  // defaultPath: kMaxPathBytes, as every path.
};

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
// splits into folder and file name. Past a DialogLimits: the refusal, such as "dialog
// title too long: N bytes (at most 1024)".
vk::Expected<FileDialogOptions> read_file_dialog_options(const nlohmann::json& args,
                                                         const FsAccess& folders);

struct MessageOptions {
  std::string message;
  std::string title;
  std::string kind = "info";  // "info", "warning" or "error"
  std::string ok_label;       // empty: the toolkit's own
  std::string cancel_label;
};

vk::Expected<MessageOptions> read_message_options(const nlohmann::json& args);

}  // namespace shell::plugins
