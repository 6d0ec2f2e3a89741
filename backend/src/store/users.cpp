/*
 * Keeps accounts in the users table: e-mail, password hash, administrator, disabled and expiration
 * time are columns, and every other field is packed into one profile JSON text. Writes turn
 * optional flags into 1, 0 or NULL and instants into text. update_user merges the new profile over
 * the stored one and lets SQL keep the columns the record leaves absent. Reads build the reply
 * from the profile object with the columns laid over it.
 */
#include "store/users.hpp"

#include "auth/sessions.hpp"
#include "store/stored_json.hpp"

namespace vk::store {
namespace {

// Turns an absent optional into JSON null, which update_user later reads as keep the stored value.
template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Every field but the e-mail, the password and the three that sign-in checks.
nlohmann::json profile_of(const UserRecord& u) {
  return nlohmann::json{
      {"name", u.name},
      {"phone", or_null(u.phone)},
      {"readonly", or_null(u.readonly)},
      {"map", u.map},
      {"latitude", or_null(u.latitude)},
      {"longitude", or_null(u.longitude)},
      {"zoom", or_null(u.zoom)},
      {"twelveHourFormat", or_null(u.twelve_hour_format)},
      {"coordinateFormat", or_null(u.coordinate_format)},
      {"deviceLimit", or_null(u.device_limit)},
      {"userLimit", or_null(u.user_limit)},
      {"deviceReadOnly", or_null(u.device_read_only)},
      {"limitCommands", or_null(u.limit_commands)},
      {"fixedEmail", or_null(u.fixed_email)},
      {"poiLayer", or_null(u.poi_layer)},
      {"attributes", or_null(u.attributes)},
  };
}

// NULL for an absent flag lets coalesce in update_user keep the stored column; true and false are
// stored as 1 and 0.
std::optional<std::int64_t> flag(const std::optional<bool>& value) {
  if (!value) {
    return std::nullopt;
  }
  return *value ? 1 : 0;
}

std::optional<std::string> instant_text(const std::optional<Instant>& value) {
  if (!value) {
    return std::nullopt;
  }
  return format_instant(*value);
}

// user_json reads columns by position, so this list's order is the one it expects: 0 is id,
// through 5, the profile.
constexpr const char* kUserColumns =
    "SELECT id, email, administrator, disabled, expiration_time, profile FROM users";

nlohmann::json user_json(const db::Statement& row) {
  // The profile is the base object and the column values below overwrite any keys of the same
  // name; a damaged profile starts from an empty object, and so does one that is not an object.
  nlohmann::json user = stored_json(row.optional_text(5), nlohmann::json::object());
  if (!user.is_object()) {
    user = nlohmann::json::object();
  }
  user["id"] = row.int64(0);
  user["email"] = row.text(1);
  // A NULL column reads as null, any nonzero value as true.
  user["administrator"] =
      row.is_null(2) ? nlohmann::json(nullptr) : nlohmann::json(row.int64(2) != 0);
  user["disabled"] = row.is_null(3) ? nlohmann::json(nullptr) : nlohmann::json(row.int64(3) != 0);
  user["expirationTime"] = or_null(row.optional_text(4));
  // The record has a password field; a reply never carries the password.
  user["password"] = "";
  return user;
}

}  // namespace

std::int64_t insert_user(db::Connection& db, const UserRecord& user,
                         const std::string& password_hash) {
  auto insert = db.prepare(
      "INSERT INTO users(email, password_hash, administrator, disabled, expiration_time, profile)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bind(1, user.email)
      .bind(2, password_hash)
      .bind(3, flag(user.administrator))
      .bind(4, flag(user.disabled))
      .bind(5, instant_text(user.expiration_time))
      .bind(6, profile_of(user).dump())
      .run();
  return db.last_insert_id();
}

bool update_user(db::Connection& db, std::int64_t id, const UserRecord& user,
                 const std::string& password_hash) {
  auto current = db.prepare("SELECT profile FROM users WHERE id = ?1");
  current.bind(1, id);
  if (!current.step()) {
    return false;
  }
  // A stored profile that cannot be parsed reads as an empty object, so nothing is carried over
  // from it.
  nlohmann::json stored = stored_json(current.optional_text(0), nlohmann::json::object());
  nlohmann::json profile = profile_of(user);
  for (auto& [key, value] : profile.items()) {
    // Only fields that come out null in the new profile take their stored value: a record without
    // a phone keeps the stored phone, while one with a phone replaces it.
    if (value.is_null() && stored.is_object() && stored.contains(key)) {
      value = stored[key];
    }
  }
  // An empty hash keeps the stored hash, and each NULL-bound flag or time keeps its column; e-mail
  // and profile are always replaced.
  auto update = db.prepare(
      "UPDATE users SET email = ?2,"
      " password_hash = CASE WHEN ?3 = '' THEN password_hash ELSE ?3 END,"
      " administrator = coalesce(?4, administrator), disabled = coalesce(?5, disabled),"
      " expiration_time = coalesce(?6, expiration_time), profile = ?7 WHERE id = ?1");
  update.bind(1, id)
      .bind(2, user.email)
      .bind(3, password_hash)
      .bind(4, flag(user.administrator))
      .bind(5, flag(user.disabled))
      .bind(6, instant_text(user.expiration_time))
      .bind(7, profile.dump())
      .run();
  // True once the account was found above; the UPDATE's own effect is not checked.
  return true;
}

bool delete_user(db::Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM users WHERE id = ?1").bind(1, id).run();
  return db.changes() > 0;
}

bool set_password_hash(db::Connection& db, std::int64_t id, const std::string& password_hash) {
  db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, password_hash)
      .run();
  return db.changes() > 0;
}

std::optional<nlohmann::json> find_user(db::Connection& db, std::int64_t id) {
  auto query = db.prepare(std::string(kUserColumns) + " WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) {
    return std::nullopt;
  }
  return user_json(query);
}

nlohmann::json list_users(db::Connection& db) {
  auto query = db.prepare(std::string(kUserColumns) + " ORDER BY id");
  nlohmann::json users = nlohmann::json::array();
  while (query.step()) {
    users.push_back(user_json(query));
  }
  return users;
}

std::optional<StoredLogin> find_login(db::Connection& db, const std::string& email) {
  auto query =
      db.prepare("SELECT id, password_hash, disabled, expiration_time FROM users WHERE email = ?1");
  query.bind(1, email);
  if (!query.step()) {
    return std::nullopt;
  }
  return StoredLogin{query.int64(0), query.text(1), query.int64(2) != 0, query.optional_text(3)};
}

std::optional<std::string> find_password_hash(db::Connection& db, std::int64_t id) {
  auto query = db.prepare("SELECT password_hash FROM users WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) {
    return std::nullopt;
  }
  return query.text(0);
}

std::int64_t count_users(db::Connection& db) {
  auto query = db.prepare("SELECT count(*) FROM users");
  // count(*) always yields one row, so its value is read without checking what step answered.
  query.step();
  return query.int64(0);
}

std::int64_t count_usable_administrators(db::Connection& db, Instant now) {
  // The query drops administrators that are disabled, with NULL counting as enabled, or read-only;
  // the expiration time, held as text, is left to the loop.
  auto query = db.prepare(
      "SELECT expiration_time FROM users WHERE administrator = 1 AND coalesce(disabled, 0) = 0"
      // A read-only administrator manages nothing; one whose fields cannot be read is one.
      " AND CASE WHEN json_valid(profile)"
      " THEN coalesce(json_extract(profile, '$.readonly'), 0) = 0 ELSE 0 END");
  std::int64_t usable = 0;
  while (query.step()) {
    // Each remaining row counts once if account_usable accepts its expiration text at now.
    usable += account_usable(false, query.optional_text(0), now) ? 1 : 0;
  }
  return usable;
}

}  // namespace vk::store
