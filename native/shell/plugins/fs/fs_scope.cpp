#include "plugins/fs/fs_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace shell::plugins {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

std::deque<fs::path> components_of(const fs::path& p) {
  std::deque<fs::path> parts;
  for (const auto& part : p.relative_path()) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

}  // namespace

std::optional<fs::path> resolve_path(std::string_view path, const fs::path& base) {
  if (path.find('\0') != std::string_view::npos || path.empty()) {
    return std::nullopt;
  }
  fs::path p(path);
  if (p.is_relative()) {
    std::error_code ec;
    const fs::path from = base.empty() ? fs::current_path(ec) : base;
    if (ec) {
      return std::nullopt;
    }
    p = from / p;
  }
  auto pending = components_of(p.lexically_normal());
  fs::path result = "/";
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = pending.front();
    pending.pop_front();
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      // result never holds a link, so its parent is the real parent.
      result = result.parent_path();
      continue;
    }
    fs::path candidate = result / part;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) {
        return std::nullopt;
      }
      std::error_code ec;
      const fs::path target = fs::read_symlink(candidate, ec);
      if (ec) {
        return std::nullopt;
      }
      auto parts = components_of(target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      if (target.is_absolute()) {
        result = "/";
      }
      continue;
    }
    // Not there (yet), no link, or not searchable: taken as written.
    result = std::move(candidate);
  }
  return result;
}

bool is_within(const fs::path& path, const fs::path& folder, bool or_self) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f) {
    if (f->empty()) {
      continue;  // a trailing separator
    }
    if (p == path.end() || *p != *f) {
      return false;
    }
    ++p;
  }
  while (p != path.end() && p->empty()) {
    ++p;
  }
  return p != path.end() || or_self;
}

void PickedPaths::add_file(std::string_view path) {
  if (auto resolved = resolve_path(path)) {
    std::lock_guard lock(mutex_);
    files_.insert(std::move(*resolved));
  }
}

void PickedPaths::add_folder(std::string_view path) {
  if (auto resolved = resolve_path(path)) {
    std::lock_guard lock(mutex_);
    folders_.insert(std::move(*resolved));
  }
}

namespace {

// The folder a grant of exactly this path allows it within: its own folder.
fs::path own_folder(const fs::path& resolved) {
  return resolved.has_relative_path() ? resolved.parent_path() : resolved;
}

}  // namespace

std::optional<fs::path> PickedPaths::allowed_within(const fs::path& resolved) const {
  std::lock_guard lock(mutex_);
  if (files_.count(resolved)) {
    return own_folder(resolved);
  }
  for (const fs::path& folder : folders_) {
    if (is_within(resolved, folder, false)) {
      return folder;
    }
    if (resolved == folder) {
      return own_folder(resolved);
    }
  }
  return std::nullopt;
}

namespace {

fs::path resolved_folder(const std::string& folder) {
  if (folder.empty()) {
    return {};
  }
  return resolve_path(folder).value_or(fs::path{});
}

}  // namespace

FsAccess::FsAccess(UserFolders folders, std::shared_ptr<const PickedPaths> picked)
    : desktop_(resolved_folder(folders.desktop)),
      download_(resolved_folder(folders.download)),
      home_(resolved_folder(folders.home)),
      appdata_(resolved_folder(folders.appdata)),
      picked_(std::move(picked)) {}

fs::path FsAccess::folder_of(std::string_view variable) const {
  if (variable == "$DESKTOP")
    return desktop_;
  if (variable == "$DOWNLOAD")
    return download_;
  if (variable == "$HOME")
    return home_;
  if (variable == "$APPDATA")
    return appdata_;
  return {};
}

std::optional<fs::path> FsAccess::matches(std::string_view pattern,
                                          const fs::path& resolved) const {
  const auto slash = pattern.find('/');
  const fs::path folder = folder_of(pattern.substr(0, slash));
  if (folder.empty()) {
    return std::nullopt;  // an unknown variable, or a folder this user does not have
  }
  std::string_view rest = slash == std::string_view::npos ? "" : pattern.substr(slash + 1);
  const bool below = rest == "**" || rest.ends_with("/**");
  if (below) {
    rest.remove_suffix(rest == "**" ? 2 : 3);
  }
  const fs::path target = rest.empty() ? folder : (folder / fs::path(rest)).lexically_normal();
  if (below ? is_within(resolved, target, false) : resolved == target) {
    return below ? target : own_folder(resolved);
  }
  return std::nullopt;
}

vk::Expected<CheckedPath> FsAccess::check(std::string_view path,
                                          const std::vector<PathScope>& scopes,
                                          const fs::path& base) const {
  const vk::Failure refusal{"forbidden path: " + std::string(path)};
  const auto resolved = resolve_path(path, base);
  if (!resolved) {
    return refusal;
  }
  for (const auto& scope : scopes) {
    for (const auto& pattern : scope.deny) {
      if (matches(pattern, *resolved)) {
        return refusal;
      }
    }
  }
  if (picked_) {
    if (auto within = picked_->allowed_within(*resolved)) {
      return CheckedPath{*resolved, std::move(*within)};
    }
  }
  for (const auto& scope : scopes) {
    for (const auto& pattern : scope.allow) {
      if (auto within = matches(pattern, *resolved)) {
        return CheckedPath{*resolved, std::move(*within)};
      }
    }
  }
  return refusal;
}

}  // namespace shell::plugins
