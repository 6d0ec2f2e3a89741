#include "plugins/fs/fs_commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "plugins/common/call.hpp"
#include "plugins/common/write_all.hpp"

namespace shell::plugins::fs_commands {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Below the handle only, and through no link at all: the checked path holds none.
constexpr std::uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

// openat2(2): the descriptor, or -errno.
int open_resolved(int dir, const char* path, int flags, mode_t mode, std::uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = resolve;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) {
      return static_cast<int>(fd);
    }
    if (errno != EINTR && errno != EAGAIN) {
      return -errno;
    }
  }
}

// What openat2 answers when it met a link, a way out of the folder, or a kernel that does
// not know it (before Linux 5.6, or a sandbox that filters it): the call is refused.
bool refused_by_resolution(int err) {
  return err == ELOOP || err == EXDEV || err == ENOSYS || err == E2BIG || err == EINVAL;
}

vk::Failure os_error(const std::string& what, const fs::path& path, int err) {
  return {what + " " + path.string() + ": " + std::strerror(err)};
}

// One checked path of the call, ready to be opened below its allowed folder.
struct Place {
  std::string text;  // as the call gave it, for the refusal
  CheckedPath checked;
  fs::path relative;  // of checked.path, below checked.within; "." for the folder itself

  vk::Failure refusal() const { return {"forbidden path: " + text}; }

  // An open failure in the call's terms.
  vk::Failure failure(const std::string& what, int err) const {
    return refused_by_resolution(err) ? refusal() : os_error(what, checked.path, err);
  }
};

// Opens `relative` (a path below the allowed folder, or ".") from a handle on that
// folder: the descriptor, or -errno.
int open_below(const Place& place, const fs::path& relative, int flags, mode_t mode = 0) {
  Fd folder(open_resolved(AT_FDCWD, place.checked.within.c_str(), O_PATH | O_DIRECTORY, 0,
                          RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
  if (folder.get() < 0) {
    return folder.release();
  }
  return open_resolved(folder.get(), relative.c_str(), flags, mode, kBeneath);
}

int open_place(const Place& place, int flags, mode_t mode = 0) {
  return open_below(place, place.relative, flags, mode);
}

// The folder that holds the place's last component (a descriptor, or -errno), and that
// component: for the commands that act on a name (create, remove, rename), which never
// follow a link there.
struct Entry {
  Fd folder;
  std::string name;
};

Entry open_entry(const Place& place) {
  if (place.relative == ".") {
    // The allowed folder's own name lives in the folder above it: out of bounds.
    return Entry{Fd(-EXDEV), {}};
  }
  const fs::path parent = place.relative.parent_path();
  return Entry{Fd(open_below(place, parent.empty() ? fs::path(".") : parent, O_PATH | O_DIRECTORY)),
               place.relative.filename().string()};
}

// The call's path under `key`, checked; then the request's hook runs.
vk::Expected<Place> place_of(const Request& r, const char* key) {
  const auto text = text_member(r.args, key);
  if (!text) {
    return vk::Failure{std::string("missing text argument \"") + key + "\""};
  }
  auto checked = r.access.check(*text, r.scopes, r.base);
  if (!checked) {
    return std::move(checked).error();
  }
  Place place{*text, std::move(checked).value(), {}};
  place.relative = place.checked.path.lexically_relative(place.checked.within);
  if (place.relative.empty()) {
    place.relative = ".";
  }
  if (*place.relative.begin() == "..") {
    return place.refusal();  // cannot come of a check; kept out all the same
  }
  if (r.after_check) {
    r.after_check();
  }
  return place;
}

#define VK_PLACE(var, request, key)               \
  auto var##_placed = place_of((request), (key)); \
  if (!var##_placed) {                            \
    return std::move(var##_placed).error();       \
  }                                               \
  const Place& var = var##_placed.value()

Result read_all(const Place& place, std::string& out) {
  Fd fd(open_place(place, O_RDONLY));
  if (fd.get() < 0) {
    return place.failure("failed to open", -fd.release());
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return os_error("failed to read", place.checked.path, errno);
    }
    if (n == 0) {
      return json(nullptr);
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

Result read_text_file(const Request& r) {
  VK_PLACE(place, r, "path");
  std::string text;
  if (auto result = read_all(place, text); !result) {
    return result;
  }
  try {
    json value = std::move(text);
    static_cast<void>(value.dump());  // throws on text that is not UTF-8
    return value;
  } catch (const json::type_error&) {
    return vk::Failure{"file is not valid UTF-8 text: " + place.checked.path.string()};
  }
}

Result read_file(const Request& r) {
  VK_PLACE(place, r, "path");
  std::string bytes;
  if (auto result = read_all(place, bytes); !result) {
    return result;
  }
  json out = json::array();
  for (const char c : bytes) {
    out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

Result write_text_file(const Request& r) {
  VK_PLACE(place, r, "path");
  const auto contents = text_member(r.args, "contents");
  if (!contents) {
    return vk::Failure{"missing text argument \"contents\""};
  }
  const auto& options = options_member(r.args);
  int flags = O_WRONLY | (bool_member(options, "append") ? O_APPEND : O_TRUNC);
  if (bool_member(options, "create", true)) {
    flags |= O_CREAT;
  }
  Fd fd(open_place(place, flags, 0666));
  if (fd.get() < 0) {
    return place.failure("failed to open", -fd.release());
  }
  if (const int err = write_all(fd.get(), *contents); err != 0) {
    return os_error("failed to write", place.checked.path, err);
  }
  if (::close(fd.release()) != 0) {
    return os_error("failed to write", place.checked.path, errno);
  }
  return json(nullptr);
}

Result exists(const Request& r) {
  VK_PLACE(place, r, "path");
  Fd fd(open_place(place, O_PATH));
  if (fd.get() < 0 && refused_by_resolution(-fd.get())) {
    return place.refusal();
  }
  return json(fd.get() >= 0);  // any other failure: as good as not there
}

Result stat(const Request& r) {
  VK_PLACE(place, r, "path");
  Fd fd(open_place(place, O_PATH));
  if (fd.get() < 0) {
    return place.failure("failed to stat", -fd.release());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return os_error("failed to stat", place.checked.path, errno);
  }
  const auto ms = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  return json{{"isFile", S_ISREG(st.st_mode)},
              {"isDirectory", S_ISDIR(st.st_mode)},
              {"isSymlink", S_ISLNK(st.st_mode)},
              {"size", static_cast<std::uint64_t>(st.st_size)},
              {"mtime", ms(st.st_mtim)},
              {"atime", ms(st.st_atim)},
              {"readonly", (st.st_mode & S_IWUSR) == 0}};
}

// Creates the folder `name` in `folder`; one that is there already counts as made.
int make_folder(int folder, const char* name) {
  if (::mkdirat(folder, name, 0777) == 0) {
    return 0;
  }
  const int err = errno;
  struct stat st {};
  if (err == EEXIST && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    return 0;
  }
  return err;
}

Result mkdir(const Request& r) {
  VK_PLACE(place, r, "path");
  const std::string what = "failed to create folder";
  if (!bool_member(options_member(r.args), "recursive")) {
    Entry entry = open_entry(place);
    if (entry.folder.get() < 0) {
      return place.failure(what, -entry.folder.release());
    }
    if (const int err = make_folder(entry.folder.get(), entry.name.c_str()); err != 0) {
      return os_error(what, place.checked.path, err);
    }
    return json(nullptr);
  }
  // Every missing folder on the way, each made in the handle of the one above and opened
  // with no link followed. The walk starts at the root: the allowed folder itself may not
  // exist yet.
  Fd folder(open_resolved(AT_FDCWD, "/", O_PATH | O_DIRECTORY, 0,
                          RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
  if (folder.get() < 0) {
    return place.failure(what, -folder.release());
  }
  for (const auto& part : place.checked.path.relative_path()) {
    if (part.empty()) {
      continue;
    }
    int next = open_resolved(folder.get(), part.c_str(), O_PATH | O_DIRECTORY, 0, kBeneath);
    if (next == -ENOENT) {
      if (const int err = make_folder(folder.get(), part.c_str()); err != 0) {
        return os_error(what, place.checked.path, err);
      }
      next = open_resolved(folder.get(), part.c_str(), O_PATH | O_DIRECTORY, 0, kBeneath);
    }
    if (next < 0) {
      return place.failure(what, -next);
    }
    folder = Fd(next);
  }
  return json(nullptr);
}

struct Child {
  std::string name;
  unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ...: of the entry itself, never a link's target
};

// The entries of an open folder, "." and ".." aside: 0, or the errno of the failure.
int list_folder(int folder, std::vector<Child>& out) {
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    return errno;
  }
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const int err = errno;
    ::close(own);
    return err;
  }
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // gone meanwhile
      }
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
    }
    out.push_back(Child{std::move(name), type});
  }
  ::closedir(dir);
  return err;
}

Result read_dir(const Request& r) {
  VK_PLACE(place, r, "path");
  const std::string what = "failed to read folder";
  Fd fd(open_place(place, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) {
    return place.failure(what, -fd.release());
  }
  std::vector<Child> children;
  if (const int err = list_folder(fd.get(), children); err != 0) {
    return os_error(what, place.checked.path, err);
  }
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  json out = json::array();
  for (const auto& child : children) {
    out.push_back(json{{"name", child.name},
                       {"isDirectory", child.type == DT_DIR},
                       {"isFile", child.type == DT_REG},
                       {"isSymlink", child.type == DT_LNK}});
  }
  return out;
}

// Removes `name` from `folder`, and when it is a folder everything in it first; links are
// removed themselves, never followed. 0, or the errno of the first failure.
int remove_tree(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0) {
    return 0;
  }
  if (errno != EISDIR) {
    return errno;
  }
  Fd inner(open_resolved(folder, name.c_str(), O_RDONLY | O_DIRECTORY, 0, kBeneath));
  if (inner.get() < 0) {
    return -inner.release();
  }
  std::vector<Child> children;
  int err = list_folder(inner.get(), children);
  for (const auto& child : children) {
    if (err == 0) {
      err = remove_tree(inner.get(), child.name);
    }
  }
  if (err != 0) {
    return err;
  }
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

Result remove(const Request& r) {
  VK_PLACE(place, r, "path");
  const std::string what = "failed to remove";
  Entry entry = open_entry(place);
  if (entry.folder.get() < 0) {
    return place.failure(what, -entry.folder.release());
  }
  int err = 0;
  if (bool_member(options_member(r.args), "recursive")) {
    err = remove_tree(entry.folder.get(), entry.name);
  } else if (::unlinkat(entry.folder.get(), entry.name.c_str(), 0) != 0) {
    err = errno;
    if (err == EISDIR) {
      err = ::unlinkat(entry.folder.get(), entry.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }
  }
  if (err != 0) {
    return place.failure(what, err);
  }
  return json(nullptr);
}

Result rename(const Request& r) {
  VK_PLACE(from, r, "oldPath");
  VK_PLACE(to, r, "newPath");
  const std::string what = "failed to rename";
  Entry source = open_entry(from);
  if (source.folder.get() < 0) {
    return from.failure(what, -source.folder.release());
  }
  Entry target = open_entry(to);
  if (target.folder.get() < 0) {
    return to.failure(what, -target.folder.release());
  }
  if (::renameat(source.folder.get(), source.name.c_str(), target.folder.get(),
                 target.name.c_str()) != 0) {
    return os_error(what, from.checked.path, errno);
  }
  return json(nullptr);
}

Result copy_file(const Request& r) {
  VK_PLACE(from, r, "fromPath");
  VK_PLACE(to, r, "toPath");
  const std::string what = "failed to copy";
  Fd source(open_place(from, O_RDONLY));
  if (source.get() < 0) {
    return from.failure(what, -source.release());
  }
  struct stat source_stat {};
  if (::fstat(source.get(), &source_stat) != 0) {
    return os_error(what, from.checked.path, errno);
  }
  if (!S_ISREG(source_stat.st_mode)) {
    return os_error(what, from.checked.path, ENOTSUP);
  }
  const mode_t mode = source_stat.st_mode & 07777;
  // Not truncated on opening: it may be the source itself.
  Fd target(open_place(to, O_WRONLY | O_CREAT, mode));
  if (target.get() < 0) {
    return to.failure(what, -target.release());
  }
  struct stat target_stat {};
  if (::fstat(target.get(), &target_stat) != 0) {
    return os_error(what, from.checked.path, errno);
  }
  if (target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
    return os_error(what, from.checked.path, EEXIST);  // a copy onto itself would empty it
  }
  if (::ftruncate(target.get(), 0) != 0) {
    return os_error(what, from.checked.path, errno);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return os_error(what, from.checked.path, errno);
    }
    if (n == 0) {
      break;
    }
    if (const int err = write_all(target.get(), {buffer, static_cast<std::size_t>(n)}); err != 0) {
      return os_error(what, from.checked.path, err);
    }
  }
  if (::fchmod(target.get(), mode) != 0 || ::close(target.release()) != 0) {
    return os_error(what, from.checked.path, errno);
  }
  return json(nullptr);
}

#undef VK_PLACE

}  // namespace

namespace {

using Command = Result (*)(const Request&);

const std::map<std::string_view, Command>& commands() {
  static const std::map<std::string_view, Command> table{{"read_text_file", read_text_file},
                                                         {"read_file", read_file},
                                                         {"write_text_file", write_text_file},
                                                         {"exists", exists},
                                                         {"stat", stat},
                                                         {"lstat", stat},
                                                         {"mkdir", mkdir},
                                                         {"read_dir", read_dir},
                                                         {"remove", remove},
                                                         {"rename", rename},
                                                         {"copy_file", copy_file}};
  return table;
}

}  // namespace

bool has_command(std::string_view command) {
  return commands().contains(command);
}

std::optional<Result> run(std::string_view command, const Request& request) {
  const auto it = commands().find(command);
  if (it == commands().end()) {
    return std::nullopt;
  }
  return it->second(request);
}

}  // namespace shell::plugins::fs_commands
