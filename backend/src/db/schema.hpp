#pragma once
// Creates the tables on first start and brings an older database up to date.
#include "db/sqlite.hpp"

namespace vk::db {

// The version this program writes into PRAGMA user_version.
int schema_version();

// Applies every missing step in one transaction each. Throws Error when the database is newer
// than this program or a step fails.
void migrate(Connection& connection);

}  // namespace vk::db
