#include "plugins/fs/fs_commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "plugins/common/call.hpp"
#include "plugins/common/fd.hpp"
#include "plugins/common/write_all.hpp"

namespace shell::plugins::fs_commands {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Below the handle only, and through no link at all: the checked path holds none.
constexpr std::uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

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
vk::Expected<Place> place_of(const Request& r, const char* key, LastLink last = LastLink::Follow) {
  const auto text = text_member(r.args, key);
  if (!text) {
    return vk::Failure{std::string("missing text argument \"") + key + "\""};
  }
  auto checked = r.access.check(*text, r.scopes, r.base, last);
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

vk::Failure not_regular(const Place& place) {
  return {"not a regular file: " + place.checked.path.string()};
}

// A regular file opened for reading, and what it was when opened.
struct OpenedFile {
  Fd fd;
  struct stat st {};
};

// Opens the place for reading only when it is a regular file: a FIFO, device or socket is
// refused before it is opened (opening a FIFO waits for a writer; a device may never end).
vk::Expected<OpenedFile> open_regular(const Place& place, const std::string& what) {
  Fd probe(open_place(place, O_PATH));
  if (probe.get() < 0) {
    return place.failure(what, -probe.release());
  }
  struct stat seen {};
  if (::fstat(probe.get(), &seen) != 0) {
    return os_error(what, place.checked.path, errno);
  }
  if (!S_ISREG(seen.st_mode)) {
    return not_regular(place);
  }
  // Without waiting even if something else took its place since.
  OpenedFile opened{Fd(open_place(place, O_RDONLY | O_NONBLOCK | O_NOCTTY)), {}};
  if (opened.fd.get() < 0) {
    return place.failure(what, -opened.fd.release());
  }
  if (::fstat(opened.fd.get(), &opened.st) != 0) {
    return os_error(what, place.checked.path, errno);
  }
  if (!S_ISREG(opened.st.st_mode) || opened.st.st_dev != seen.st_dev ||
      opened.st.st_ino != seen.st_ino) {
    return not_regular(place);
  }
  return opened;
}

vk::Failure too_large(const Place& place, std::uint64_t size) {
  return {"file too large to read: " + place.checked.path.string() + " (" + std::to_string(size) +
          " bytes, at most " + std::to_string(kMaxReadBytes) + ")"};
}

// The whole file, at most kMaxReadBytes: refused by its size before anything is read, and
// again should it grow past the limit while being read. Read into one buffer of its size.
template <typename Buffer>
vk::Expected<Buffer> read_bounded(const Place& place) {
  auto opened = open_regular(place, "failed to open");
  if (!opened) {
    return std::move(opened).error();
  }
  const auto size = static_cast<std::uint64_t>(opened.value().st.st_size);
  if (size > kMaxReadBytes) {
    return too_large(place, size);
  }
  const int fd = opened.value().fd.get();
  Buffer out;
  out.resize(static_cast<std::size_t>(size) + 1);  // one byte more shows a file that grew
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > kMaxReadBytes) {
        return too_large(place, got);
      }
      out.resize(std::min(kMaxReadBytes + 1, got + got / 2 + 4096));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return os_error("failed to read", place.checked.path, errno);
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

Result read_text_file(const Request& r) {
  VK_PLACE(place, r, "path");
  auto text = read_bounded<std::string>(place);
  if (!text) {
    return std::move(text).error();
  }
  if (!vk::utf8::is_valid(text.value())) {
    return vk::Failure{"file is not valid UTF-8 text: " + place.checked.path.string()};
  }
  return json(std::move(text).value());
}

Result read_file(const Request& r) {
  VK_PLACE(place, r, "path");
  auto bytes = read_bounded<std::vector<std::uint8_t>>(place);
  if (!bytes) {
    return std::move(bytes).error();
  }
  // Kept as bytes; the reply writes them out as the page's array of numbers.
  return json::binary(std::move(bytes).value());
}

// Writes a whole new file in place of the entry's name: a temporary file beside it, filled
// by `fill` (0 or an errno), flushed to the disk and renamed over the name, so the old file
// stays as it was until the new one is whole. 0, or the errno of the failed step.
int replace_file(const Entry& entry, mode_t mode, const std::function<int(int)>& fill) {
  static std::atomic<std::uint32_t> counter{0};
  Fd temp;
  std::string temp_name;
  for (int attempt = 0; attempt < 100 && temp.get() < 0; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".vk-write-%08x%08x", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(counter.fetch_add(1)));
    temp = Fd(::openat(entry.folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (temp.get() < 0 && errno != EEXIST) {
      return errno;
    }
    temp_name = name;
  }
  if (temp.get() < 0) {
    return EEXIST;
  }
  int err = fill(temp.get());
  if (err == 0 && ::fchmod(temp.get(), mode) != 0) {
    err = errno;
  }
  if (err == 0 && ::fsync(temp.get()) != 0) {
    err = errno;
  }
  if (err == 0 && ::close(temp.release()) != 0) {
    err = errno;
  }
  if (err == 0 && ::renameat(entry.folder.get(), temp_name.c_str(), entry.folder.get(),
                             entry.name.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::unlinkat(entry.folder.get(), temp_name.c_str(), 0);
  }
  return err;
}

// What the entry's name holds now: nothing (false), a regular file (true, with its
// status), or a failure: a link planted since the check, or no regular file.
vk::Expected<bool> existing_file(const Place& place, const Entry& entry, struct stat& st,
                                 const std::string& what) {
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return false;
    }
    return os_error(what, place.checked.path, errno);
  }
  if (S_ISLNK(st.st_mode)) {
    return place.refusal();
  }
  if (!S_ISREG(st.st_mode)) {
    return not_regular(place);
  }
  return true;
}

// The process's umask, read without changing it where the kernel tells it (Linux 4.7 on),
// else by setting it and back: safe only while no other thread creates files.
mode_t read_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) {
      return static_cast<mode_t>(mask & 0777);
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Read while the program starts, before main and so before any thread it starts.
const mode_t kNewFileMode = static_cast<mode_t>(0666 & ~read_umask());

// The file's mode for a new file: what the process's umask leaves of 0666.
mode_t new_file_mode() {
  return kNewFileMode;
}

Result write_text_file(const Request& r) {
  VK_PLACE(place, r, "path");
  const auto contents = text_member(r.args, "contents");
  if (!contents) {
    return vk::Failure{"missing text argument \"contents\""};
  }
  const auto& options = options_member(r.args);
  const std::string what = "failed to write";
  Entry entry = open_entry(place);
  if (entry.folder.get() < 0) {
    return place.failure("failed to open", -entry.folder.release());
  }
  struct stat old {};
  const auto exists = existing_file(place, entry, old, "failed to open");
  if (!exists) {
    return exists.error();
  }
  if (!exists.value() && !bool_member(options, "create", true)) {
    return os_error("failed to open", place.checked.path, ENOENT);
  }
  if (exists.value() && bool_member(options, "append")) {
    // Appended in place; a failed write cuts the file back to what it was.
    Fd fd(open_resolved(entry.folder.get(), entry.name.c_str(),
                        O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY, 0, kBeneath));
    if (fd.get() < 0) {
      return place.failure("failed to open", -fd.release());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
      return not_regular(place);
    }
    int err = write_all(fd.get(), *contents);
    if (err != 0) {
      static_cast<void>(::ftruncate(fd.get(), st.st_size));
    } else if (::close(fd.release()) != 0) {
      err = errno;
    }
    return err == 0 ? Result(json(nullptr)) : Result(os_error(what, place.checked.path, err));
  }
  const mode_t mode = exists.value() ? (old.st_mode & 07777) : new_file_mode();
  const int err = replace_file(entry, mode, [&](int fd) {
    if (exists.value() && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not ours to give away: the new file stays ours.
    }
    return write_all(fd, *contents);
  });
  if (err != 0) {
    return os_error(what, place.checked.path, err);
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

json stat_reply(const struct stat& st) {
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

Result stat_place(const Place& place) {
  Fd fd(open_place(place, O_PATH));
  if (fd.get() < 0) {
    return place.failure("failed to stat", -fd.release());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return os_error("failed to stat", place.checked.path, errno);
  }
  return stat_reply(st);
}

Result stat(const Request& r) {
  VK_PLACE(place, r, "path");
  return stat_place(place);
}

// About the path's last component itself: a link there is answered, not followed. The
// check saw the path with that link unresolved, so it must lie in a granted place itself.
Result lstat(const Request& r) {
  auto placed = place_of(r, "path", LastLink::Keep);
  if (!placed) {
    return std::move(placed).error();
  }
  const Place& place = placed.value();
  if (place.relative == ".") {
    return stat_place(place);  // the granted folder itself, resolved: no link
  }
  Entry entry = open_entry(place);
  if (entry.folder.get() < 0) {
    return place.failure("failed to stat", -entry.folder.release());
  }
  struct stat st {};
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return os_error("failed to stat", place.checked.path, errno);
  }
  return stat_reply(st);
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
  auto source = open_regular(from, what);
  if (!source) {
    return std::move(source).error();
  }
  const struct stat source_stat = source.value().st;
  Entry target = open_entry(to);
  if (target.folder.get() < 0) {
    return to.failure(what, -target.folder.release());
  }
  struct stat target_stat {};
  const auto exists = existing_file(to, target, target_stat, what);
  if (!exists) {
    return exists.error();
  }
  if (exists.value() && target_stat.st_dev == source_stat.st_dev &&
      target_stat.st_ino == source_stat.st_ino) {
    return os_error(what, from.checked.path, EEXIST);  // a copy onto itself
  }
  const int fd = source.value().fd.get();
  const int err = replace_file(target, source_stat.st_mode & 07777, [fd](int out) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        return errno;
      }
      if (n == 0) {
        return 0;
      }
      if (const int e = write_all(out, {buffer, static_cast<std::size_t>(n)}); e != 0) {
        return e;
      }
    }
  });
  if (err != 0) {
    return os_error(what, from.checked.path, err);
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
                                                         {"lstat", lstat},
                                                         {"mkdir", mkdir},
                                                         {"read_dir", read_dir},
                                                         {"remove", remove},
                                                         {"rename", rename},
                                                         {"copy_file", copy_file}};
  return table;
}

}  // namespace

namespace {

// Appends what the serialiser writes to a text whose room was set aside beforehand.
class AppendingBuffer : public std::streambuf {
 public:
  explicit AppendingBuffer(std::string& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      out_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    out_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& out_;
};

}  // namespace

std::string reply_text(const json& value) {
  if (value.is_string()) {
    // A file's text: written once into room of its size, not grown by doubling.
    std::string text;
    text.reserve(value.get_ref<const std::string&>().size() + 2);
    try {
      AppendingBuffer buffer(text);
      std::ostream out(&buffer);
      out << value;
      return text;
    } catch (const json::type_error&) {
      // Not UTF-8: replaced below, as every other reply is.
    }
  }
  if (!value.is_binary()) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  const auto& bytes = value.get_binary();
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  text += '[';
  // Digits go through a small buffer, appended a chunk at a time to the room set aside.
  char chunk[4096];
  std::size_t used = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (used > sizeof chunk - 4) {
      text.append(chunk, used);
      used = 0;
    }
    if (i > 0) {
      chunk[used++] = ',';
    }
    const unsigned b = bytes[i];
    if (b >= 100) {
      chunk[used++] = static_cast<char>('0' + b / 100);
    }
    if (b >= 10) {
      chunk[used++] = static_cast<char>('0' + b / 10 % 10);
    }
    chunk[used++] = static_cast<char>('0' + b % 10);
  }
  text.append(chunk, used);
  text += ']';
  return text;
}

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
