#include "bootstrap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "auth/passwords.hpp"
#include "store/users.hpp"
#include "util/fd_write.hpp"

namespace vk {
namespace {

// Why this account may not trust the file or folder, or nothing.
std::optional<std::string> untrusted(const struct stat& info) {
  if (info.st_uid != geteuid()) {
    return "belongs to another account (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & S_IWOTH) != 0) {
    return "is writable by every account";
  }
  return std::nullopt;
}

// An open file, closed when it goes.
struct Descriptor {
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

// The file at the path itself, never a link's target (ELOOP for a link), for reading; a FIFO
// in its place cannot hold the start.
Descriptor open_unfollowed(const std::string& path) {
  return Descriptor(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Whether the file starts as every SQLite database does.
bool shows_sqlite_database(int fd) {
  static constexpr char kHeader[] = "SQLite format 3";  // and its NUL: 16 bytes
  char start[sizeof kHeader] = {};
  return ::pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) &&
         std::memcmp(start, kHeader, sizeof kHeader) == 0;
}

}  // namespace

std::optional<std::string> prepare_database_files(const std::string& db_path) {
  const std::string opening = "cannot open the database " + db_path + ": ";
  std::string folder = std::filesystem::path(db_path).parent_path().string();
  if (folder.empty()) {
    folder = ".";
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return "cannot create the folder " + folder + ": " + error.message();
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return opening + "the folder " + folder + " cannot be read: " + std::strerror(errno);
  }
  if (const auto why = untrusted(info)) {
    return opening + "the folder " + folder + " " + *why;
  }
  // A file that is not a database is refused before SQLite opens it (which would delete its
  // -wal and -shm files on closing), and none of the three is changed: the path may be a
  // typo, or name a system file. What is not a file at all is SQLite's to refuse.
  bool takes_database = true;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = db_path + suffix;
    const Descriptor opened = open_unfollowed(file);
    if (opened.fd < 0) {
      if (errno == ENOENT) {
        continue;
      }
      if (errno == ELOOP) {
        return opening + "the file " + file + " is a symbolic link (links are not followed)";
      }
      return opening + "the file " + file + " cannot be read: " + std::strerror(errno);
    }
    if (fstat(opened.fd, &info) != 0) {
      return opening + "the file " + file + " cannot be read: " + std::strerror(errno);
    }
    if (const auto why = untrusted(info)) {
      return opening + "the file " + file + " " + *why;
    }
    if (*suffix == '\0') {
      takes_database = S_ISREG(info.st_mode);
      if (takes_database && info.st_size > 0 && !shows_sqlite_database(opened.fd)) {
        return opening + "not a database or damaged";
      }
    }
    // A database made by an earlier version may be readable by others, one its owner made
    // read-only would open read-only; SQLite gives its -wal and -shm files the database's mode.
    // The mode is changed on the file that was checked, whatever has since taken its name.
    if (takes_database && S_ISREG(info.st_mode) && (info.st_mode & 0777) != 0600 &&
        fchmod(opened.fd, 0600) != 0) {
      return opening + "the file " + file + " cannot be made 0600: " + std::strerror(errno);
    }
  }
  return std::nullopt;
}

std::optional<std::string> announce_generated_password(const std::string& db_path,
                                                       const std::string& account,
                                                       const std::string& password,
                                                       const char* variable) {
  if (isatty(STDERR_FILENO) != 0) {
    std::fprintf(stderr, "generated password for %s (shown only this once): %s\n", account.c_str(),
                 password.c_str());
    return std::string();
  }
  const std::string path = db_path + "." + account + ".password";
  // Only a file made here and now: one that exists, or a link planted in its place, may be
  // read by someone else.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  bool written =
      fd >= 0 && fchmod(fd, 0600) == 0 && write_all(fd, password + "\n") && fsync(fd) == 0;
  int cause = errno;
  if (fd >= 0) {
    if (::close(fd) != 0 && written) {
      written = false;
      cause = errno;
    }
    if (!written) {
      ::unlink(path.c_str());
    }
  }
  if (!written) {
    const std::string why =
        cause == EEXIST ? "the file exists already; remove it" : std::strerror(cause);
    std::fprintf(stderr,
                 "vk-backend: cannot write the generated password of %s to %s: %s (or give the "
                 "password in %s)\n",
                 account.c_str(), path.c_str(), why.c_str(), variable);
    return std::nullopt;
  }
  std::fprintf(stderr, "generated password for %s written to %s\n", account.c_str(), path.c_str());
  return path;
}

bool bootstrap_administrator(db::Connection& db, const Options& options) {
  if (store::count_users(db) > 0) {
    return true;
  }
  const bool generated = !options.admin_password;
  const std::string password = generated ? generate_password() : *options.admin_password;
  const auto hash = hash_password(password);
  if (!hash) {
    std::fprintf(stderr, "vk-backend: cannot hash the administrator's password\n");
    return false;
  }
  UserRecord admin;
  admin.name = "Administrator";
  admin.email = options.admin_email;
  admin.administrator = true;
  admin.disabled = false;
  admin.readonly = false;
  db::Transaction transaction(db, db::Transaction::Kind::Write);
  if (store::count_users(db) > 0) {
    return true;
  }
  store::insert_user(db, admin, *hash);
  // The password is shown before the account is committed: an administrator whose password
  // nobody could learn would lock everyone out.
  std::optional<std::string> shown = std::string();
  if (generated) {
    shown =
        announce_generated_password(options.db_path, admin.email, password, "VK_ADMIN_PASSWORD");
    if (!shown) {
      return false;
    }
  }
  try {
    transaction.commit();
  } catch (const db::Error&) {
    if (!shown->empty()) {
      ::unlink(shown->c_str());
    }
    throw;
  }
  std::fprintf(stderr, "created the administrator %s\n", admin.email.c_str());
  return true;
}

}  // namespace vk
