#pragma once
// User accounts in the database. The password hash never leaves this file in a reply.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "model/records.hpp"
#include "util/instant.hpp"

namespace vk::store {

struct StoredLogin {
  std::int64_t id = 0;
  std::string password_hash;
  bool disabled = false;
  std::optional<std::string> expiration_time;
};

// Inserts a new account; throws db::Error with a constraint code for a taken e-mail.
std::int64_t insert_user(db::Connection& db, const UserRecord& user,
                         const std::string& password_hash);

// Replaces the account's fields; a field the record leaves absent keeps its stored value, and
// an empty password hash keeps the stored hash. False when there is no such account.
bool update_user(db::Connection& db, std::int64_t id, const UserRecord& user,
                 const std::string& password_hash);

bool delete_user(db::Connection& db, std::int64_t id);
bool set_password_hash(db::Connection& db, std::int64_t id, const std::string& password_hash);

std::optional<nlohmann::json> find_user(db::Connection& db, std::int64_t id);
nlohmann::json list_users(db::Connection& db);
std::optional<StoredLogin> find_login(db::Connection& db, const std::string& email);
std::optional<std::string> find_password_hash(db::Connection& db, std::int64_t id);
std::int64_t count_users(db::Connection& db);
// Administrators that are neither disabled, read-only nor past their expiration time at `now`.
std::int64_t count_usable_administrators(db::Connection& db, Instant now);

}  // namespace vk::store
