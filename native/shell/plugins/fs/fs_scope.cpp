#include "plugins/fs/fs_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <vector>

#include "plugins/common/fd.hpp"

namespace shell::plugins {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

// Calls fn with each non-empty component of a "/"-separated text, in order.
template <typename Fn>
void for_each_component(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const auto slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    if (!part.empty()) {
      fn(part);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    text.remove_prefix(slash + 1);
  }
}

// An absolute path built one component at a time; each step costs only its component.
class PathBuilder {
 public:
  bool at_root() const { return ends_.empty(); }
  std::size_t size() const { return text_.empty() ? 1 : text_.size(); }
  void push(std::string_view part) {
    text_ += '/';
    text_ += part;
    ends_.push_back(text_.size());
  }
  void pop() {
    ends_.pop_back();
    text_.resize(ends_.empty() ? 0 : ends_.back());
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }
  fs::path path() const { return text_.empty() ? fs::path("/") : fs::path(text_); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

int open_root() {
  return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::optional<fs::path> resolve_path(std::string_view path, const fs::path& base, LastLink last) {
  if (path.empty() || path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string absolute;
  if (path.front() != '/') {
    std::error_code ec;
    const fs::path from = base.empty() ? fs::current_path(ec) : base;
    if (ec) {
      return std::nullopt;
    }
    absolute = from.string() + "/";
  }
  absolute += path;
  if (absolute.size() > kMaxPathBytes) {
    return std::nullopt;
  }
  // Normalised as written first ("a/../b" is "b" whatever "a" is), then walked.
  std::vector<std::string_view> normal;
  for_each_component(absolute, [&](std::string_view part) {
    if (part == ".") {
      return;
    }
    if (part == "..") {
      if (!normal.empty()) {
        normal.pop_back();
      }
      return;
    }
    normal.push_back(part);
  });
  std::deque<std::string> pending(normal.begin(), normal.end());

  // The walk keeps a handle on the deepest folder of the result that exists, so each
  // component is one lookup in it rather than a walk from the root again. `written`
  // counts the components after it, taken as written: not there (yet), no folder, or
  // not searchable.
  PathBuilder result;
  Fd folder(open_root());
  std::size_t written = 0;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      if (result.at_root()) {
        continue;
      }
      result.pop();
      if (written > 0) {
        --written;
      } else {
        // The result holds no link, so its folder's ".." is its real parent.
        folder = Fd(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) {
          return std::nullopt;
        }
      }
      continue;
    }
    if (written == 0 && folder.get() >= 0) {
      Fd entry(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (entry.get() >= 0 && ::fstat(entry.get(), &st) == 0) {
        // Only the path's own last component can be the last one left: a link's
        // components go in front of the rest, and that one is then not expanded.
        if (S_ISLNK(st.st_mode) && !(last == LastLink::Keep && pending.empty())) {
          if (++links > kMaxLinks) {
            return std::nullopt;
          }
          char target[PATH_MAX];
          const ssize_t n = ::readlinkat(entry.get(), "", target, sizeof target);
          if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
            return std::nullopt;
          }
          const std::string_view text(target, static_cast<std::size_t>(n));
          std::vector<std::string> parts;
          for_each_component(text, [&](std::string_view p) { parts.emplace_back(p); });
          pending.insert(pending.begin(), std::make_move_iterator(parts.begin()),
                         std::make_move_iterator(parts.end()));
          if (text.front() == '/') {
            result.clear();
            folder = Fd(open_root());
          }
          continue;
        }
        result.push(part);
        if (S_ISDIR(st.st_mode)) {
          folder = std::move(entry);
        } else {
          ++written;  // nothing can be below a file
        }
        if (result.size() > kMaxPathBytes) {
          return std::nullopt;
        }
        continue;
      }
    }
    result.push(part);
    ++written;
    if (result.size() > kMaxPathBytes) {
      return std::nullopt;
    }
  }
  return result.path();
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

// Whether a component of path below folder begins with ".": "**" does not stand for one,
// as a shell's globs do not, so "$HOME/**" leaves ~/.bashrc, ~/.config and ~/.local alone.
bool hidden_below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end() && p != path.end(); ++f) {
    if (!f->empty()) {
      ++p;
    }
  }
  for (; p != path.end(); ++p) {
    if (p->native().starts_with('.')) {
      return true;
    }
  }
  return false;
}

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

std::optional<fs::path> FsAccess::matches(std::string_view pattern, const fs::path& resolved,
                                          Entry entry) const {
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
  // A denial's "**" still covers hidden components: a wildcard only ever narrows a grant.
  const bool hidden_refused = entry == Entry::Allow && below && hidden_below(resolved, target);
  if (below ? is_within(resolved, target, false) && !hidden_refused : resolved == target) {
    return below ? target : own_folder(resolved);
  }
  return std::nullopt;
}

vk::Expected<CheckedPath> FsAccess::check(std::string_view path,
                                          const std::vector<PathScope>& scopes,
                                          const fs::path& base, LastLink last) const {
  if (path.size() > kMaxPathBytes) {
    return vk::Failure{"path too long: " + std::to_string(path.size()) + " bytes (at most " +
                       std::to_string(kMaxPathBytes) + ")"};
  }
  const vk::Failure refusal{"forbidden path: " + std::string(path)};
  const auto resolved = resolve_path(path, base, last);
  if (!resolved) {
    return refusal;
  }
  for (const auto& scope : scopes) {
    for (const auto& pattern : scope.deny) {
      if (matches(pattern, *resolved, Entry::Deny)) {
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
      if (auto within = matches(pattern, *resolved, Entry::Allow)) {
        return CheckedPath{*resolved, std::move(*within)};
      }
    }
  }
  return refusal;
}

}  // namespace shell::plugins
