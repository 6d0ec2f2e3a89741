/*
 * Maps folder names to the user's folders and does lexical path work: base and directory names,
 * extensions, normalising, joining and resolving. setup fills the folders from the host's data
 * folder unless they were given at construction. Every command reads its arguments from the call's
 * object and answers at once on the calling thread. Only resolve, which starts from the working
 * folder, and "temp" read anything from the system.
 */
#include "plugins/path/path_plugin.hpp"

#include <filesystem>

#include "plugins/common/call.hpp"

namespace shell::plugins {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Nothing when the key is missing, not an array, or holds any non-text item; an empty array gives
// an empty list.
std::optional<std::vector<std::string>> texts(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_array()) {
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) {
      return std::nullopt;
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

// "appData" and "appLocalData" share one folder; an empty result means an unknown name and becomes
// the caller's error.
std::string folder_named(const UserFolders& folders, const std::string& name) {
  if (name == "desktop")
    return folders.desktop;
  if (name == "download")
    return folders.download;
  if (name == "home")
    return folders.home;
  if (name == "appData" || name == "appLocalData")
    return folders.appdata;
  if (name == "temp")
    return fs::temp_directory_path().string();
  return {};
}

}  // namespace

vk::Expected<void> PathPlugin::setup(PluginHost& host) {
  host_ = &host;
  if (!folders_) {
    folders_ = user_folders(host.data_dir());
  }
  return {};
}

bool PathPlugin::handle(PluginCall call) {
  const json& args = arguments_object(call);
  const std::string& c = call.command;
  const auto path = text_member(args, "path");
  // Replies with the error itself, so callers only return when it answers false.
  const auto need_path = [&]() -> bool {
    if (!path) {
      reply_error(call.responder, "missing text argument \"path\"");
    }
    return path.has_value();
  };
  if (c == "resolve_directory") {
    // A missing "directory" becomes "" and is refused as an unknown folder.
    const auto directory = text_member(args, "directory").value_or("");
    const std::string folder = folders_ ? folder_named(*folders_, directory) : std::string();
    if (folder.empty()) {
      reply_error(call.responder, "unknown folder: " + directory);
    } else {
      // Example: home "/home/u" with path "a/../b" gives "/home/u/b"; without a path the folder
      // itself is answered.
      reply_value(call.responder,
                  path ? (fs::path(folder) / *path).lexically_normal().string() : folder);
    }
  } else if (c == "basename" || c == "dirname" || c == "extname" || c == "normalize" ||
             c == "is_absolute") {
    if (!need_path()) {
      return true;
    }
    const fs::path p(*path);
    if (c == "basename") {
      // For "a/b/" the filename is empty, so the parent "a/b" gives "b"; then an "ext" of ".gz"
      // turns "x.tar.gz" into "x.tar".
      std::string base =
          p.filename().empty() ? p.parent_path().filename().string() : p.filename().string();
      if (const auto ext = text_member(args, "ext"); ext && base.ends_with(*ext)) {
        base.resize(base.size() - ext->size());
      }
      reply_value(call.responder, base);
    } else if (c == "dirname") {
      reply_value(call.responder, p.parent_path().string());
    } else if (c == "extname") {
      const auto ext = p.extension().string();
      // The dot is dropped: ".txt" answers "txt", and no extension answers "".
      reply_value(call.responder, ext.empty() ? ext : ext.substr(1));
    } else if (c == "normalize") {
      reply_value(call.responder, p.lexically_normal().string());
    } else {
      reply_value(call.responder, p.is_absolute());
    }
  } else if (c == "join" || c == "resolve") {
    const auto parts = texts(args, "paths");
    if (!parts) {
      reply_error(call.responder, "missing list of texts \"paths\"");
      return true;
    }
    // resolve starts at the working folder and join starts empty; an absolute part replaces all
    // that came before it.
    fs::path joined = c == "resolve" ? fs::current_path() : fs::path();
    for (const auto& part : *parts) {
      joined /= part;
    }
    reply_value(call.responder, joined.lexically_normal().string());
  } else {
    return false;
  }
  return true;
}

}  // namespace shell::plugins
