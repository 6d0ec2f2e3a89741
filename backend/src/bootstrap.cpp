#include "bootstrap.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "auth/passwords.hpp"
#include "store/users.hpp"

namespace vk {

void announce_generated_password(const std::string& db_path, const std::string& account,
                                 const std::string& password) {
  if (isatty(STDERR_FILENO) != 0) {
    std::fprintf(stderr, "generated password for %s (shown only this once): %s\n", account.c_str(),
                 password.c_str());
    return;
  }
  const std::string path = db_path + "." + account + ".password";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string line = password + "\n";
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "cannot write the generated password of %s to %s\n", account.c_str(),
                 path.c_str());
  } else {
    std::fprintf(stderr, "generated password for %s written to %s\n", account.c_str(),
                 path.c_str());
  }
  if (fd >= 0) {
    ::close(fd);
  }
}

bool bootstrap_administrator(db::Connection& db, const Options& options) {
  if (store::count_users(db) > 0) {
    return true;
  }
  const bool generated = !options.admin_password;
  const std::string password = generated ? generate_password() : *options.admin_password;
  const auto hash = hash_password(password);
  if (!hash) {
    std::fprintf(stderr, "cannot hash the administrator's password\n");
    return false;
  }
  UserRecord admin;
  admin.name = "Administrator";
  admin.email = options.admin_email;
  admin.administrator = true;
  admin.disabled = false;
  admin.readonly = false;
  {
    db::Transaction transaction(db, db::Transaction::Kind::Write);
    if (store::count_users(db) > 0) {
      return true;
    }
    store::insert_user(db, admin, *hash);
    transaction.commit();
  }
  std::fprintf(stderr, "created the administrator %s\n", admin.email.c_str());
  if (generated) {
    announce_generated_password(options.db_path, admin.email, password);
  }
  return true;
}

}  // namespace vk
