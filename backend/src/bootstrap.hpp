#pragma once
// First start: the administrator of an empty database; and a password that nobody gave is
// generated and shown once.
#include <string>

#include "db/sqlite.hpp"
#include "options.hpp"

namespace vk {

// Creates the administrator when the database has no account yet. False, with a message on
// the error stream, when that fails.
bool bootstrap_administrator(db::Connection& db, const Options& options);

// Shows a generated password once: on the terminal when the error stream is one, otherwise
// in a file beside the database readable by its owner only.
void announce_generated_password(const std::string& db_path, const std::string& account,
                                 const std::string& password);

}  // namespace vk
