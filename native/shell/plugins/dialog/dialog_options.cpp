#include "plugins/dialog/dialog_options.hpp"

#include "plugins/common/call.hpp"

namespace shell::plugins {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const json& options_or_args(const json& args) {
  const auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : args;
}

}  // namespace

FileDialogOptions read_file_dialog_options(const json& args, const FsAccess& folders) {
  const json& o = options_or_args(args);
  FileDialogOptions options;
  options.title = text_member(o, "title").value_or("");
  options.multiple = bool_member(o, "multiple");
  options.directory = bool_member(o, "directory");
  if (const auto filters = o.find("filters"); filters != o.end() && filters->is_array()) {
    for (const auto& filter : *filters) {
      if (!filter.is_object()) {
        continue;
      }
      FileFilter f{text_member(filter, "name").value_or(""), {}};
      if (const auto ext = filter.find("extensions"); ext != filter.end() && ext->is_array()) {
        for (const auto& e : *ext) {
          if (e.is_string() && !e.get<std::string>().empty()) {
            f.patterns.push_back(e == "*" ? "*" : "*." + e.get<std::string>());
          }
        }
      }
      if (!f.patterns.empty()) {
        options.filters.push_back(std::move(f));
      }
    }
  }
  auto path = text_member(o, "defaultPath").value_or("");
  if (path.starts_with("$")) {
    const auto slash = path.find('/');
    const auto folder = folders.folder_of(path.substr(0, slash));
    if (!folder.empty()) {
      path = slash == std::string::npos ? folder.string() : folder.string() + path.substr(slash);
    }
  }
  if (!path.empty()) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      options.folder = path;
    } else {
      const fs::path p(path);
      options.folder = p.has_parent_path() ? p.parent_path().string() : "";
      options.file_name = p.filename().string();
    }
  }
  return options;
}

MessageOptions read_message_options(const json& args) {
  const json& o = options_or_args(args);
  MessageOptions options;
  // The message itself sits at the top level; the rest may be in options.
  options.message = text_member(args, "message").value_or(text_member(o, "message").value_or(""));
  options.title = text_member(o, "title").value_or(text_member(args, "title").value_or(""));
  const auto kind = text_member(o, "kind").value_or(text_member(args, "kind").value_or("info"));
  options.kind = kind == "warning" || kind == "error" ? kind : "info";
  options.ok_label = text_member(o, "okLabel").value_or("");
  options.cancel_label = text_member(o, "cancelLabel").value_or("");
  return options;
}

}  // namespace shell::plugins
