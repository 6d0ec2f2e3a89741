#pragma once
// First start: the database's folder and files checked before SQLite opens them, the
// administrator of an empty database, and a password that nobody gave generated and shown once.
#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "options.hpp"

namespace vk {

// Creates the database's folder when it is missing, refuses a folder or file (the database,
// its -wal and -shm files) that another account owns or that every account may write, or a
// link in the place of one of those files, and makes the files this account's alone (0600),
// so that an owner's read-only file opens for writing. A file that is neither empty nor starts
// as a database is refused too, and left as it is with its -wal and -shm files. The text of the
// refusal, or nothing.
std::optional<std::string> prepare_database_files(const std::string& db_path);

// Creates the administrator when the database has no account yet. False, with a message on
// the error stream, when that fails: no administrator is left whose password nobody learnt.
bool bootstrap_administrator(db::Connection& db, const Options& options);

// Shows a generated password once: on the terminal when the error stream is one, otherwise
// in a new file `<db>.<account>.password` readable by its owner only (never one that exists,
// nor through a link). Answers the file's path, empty for the terminal, or nothing when the
// password could not be shown (the reason is on the error stream; `variable` names the
// setting that would give the password instead).
std::optional<std::string> announce_generated_password(const std::string& db_path,
                                                       const std::string& account,
                                                       const std::string& password,
                                                       const char* variable);

}  // namespace vk
