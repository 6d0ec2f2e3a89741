#pragma once

#include <limits.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "shell/capability.hpp"

namespace shell::plugins {

// The longest path a call may name, in bytes: what the kernel takes (PATH_MAX with its NUL).
// Longer ones, also once made absolute, are refused before anything is looked up.
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

// The real folders behind the folder variables of path patterns.
struct UserFolders {
  std::string desktop;   // $DESKTOP
  std::string download;  // $DOWNLOAD
  std::string home;      // $HOME
  std::string appdata;   // $APPDATA
};

// The XDG user folders of this user and the application's data folder.
UserFolders user_folders(const std::string& app_data_dir);

// Whether a link in the path's last component is resolved too (Follow), or named itself
// (Keep: what lstat answers about).
enum class LastLink { Follow, Keep };

// The path as the checks see it: made absolute against base (the working folder when
// empty), normalised, and with every symbolic link resolved (the last component's as
// `last` says); components that do not exist yet are kept as written. Nothing when the
// path holds a NUL byte, links loop, or it is longer than kMaxPathBytes (also once made
// absolute). One step per component and link.
std::optional<std::filesystem::path> resolve_path(std::string_view path,
                                                  const std::filesystem::path& base = {},
                                                  LastLink last = LastLink::Follow);

// Paths the user picked in this run's dialogs; shared by the dialog and fs plugins.
class PickedPaths {
 public:
  // A picked file grants exactly that file; a picked folder the folder and what is below it.
  void add_file(std::string_view path);
  void add_folder(std::string_view path);
  // The folder a picked path grants the resolved path within (see CheckedPath), if any.
  std::optional<std::filesystem::path> allowed_within(const std::filesystem::path& resolved) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;
};

// A path an fs command may touch, as the checks saw it.
struct CheckedPath {
  std::filesystem::path path;    // resolved: absolute, normal, no link in it
  std::filesystem::path within;  // the allowed folder it lies below (also resolved)
};

// Decides whether an fs command may touch a path.
class FsAccess {
 public:
  FsAccess(UserFolders folders, std::shared_ptr<const PickedPaths> picked);

  // The resolved path to operate on, or the refusal "forbidden path: " + path ("path too
  // long: ..." past kMaxPathBytes, without echoing it). `within` is
  // the folder of the grant that allowed it: the pattern's folder for "/**", the picked
  // folder for what lies below it, and the path's own folder for a grant of exactly it.
  vk::Expected<CheckedPath> check(std::string_view path, const std::vector<PathScope>& scopes,
                                  const std::filesystem::path& base = {},
                                  LastLink last = LastLink::Follow) const;

  // The folder behind "$HOME" and the like; empty for any other text.
  std::filesystem::path folder_of(std::string_view variable) const;

 private:
  enum class Entry { Allow, Deny };
  // Where the pattern allows the resolved path within, if it matches it.
  std::optional<std::filesystem::path> matches(std::string_view pattern,
                                               const std::filesystem::path& resolved,
                                               Entry entry) const;

  std::filesystem::path desktop_, download_, home_, appdata_;
  std::shared_ptr<const PickedPaths> picked_;
};

// True when path is folder itself (or_self) or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder,
               bool or_self);

}  // namespace shell::plugins
