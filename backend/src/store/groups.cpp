/*
 * Keeps groups in the fleet_groups table and reads them back as JSON objects of id, name and
 * attributes. Insert answers the new row's id, while update and delete report through db.changes()
 * whether a row with that id existed. Every read goes through group_json, which takes columns by
 * position, so each SELECT must list id, name, attributes in that order.
 */
#include "store/groups.hpp"

#include "store/stored_json.hpp"

namespace vk::store {
namespace {

// Attributes pass through stored_json with its null fallback, so a missing or unparsable text
// comes out as null.
nlohmann::json group_json(const db::Statement& row) {
  return nlohmann::json{
      {"id", row.int64(0)},
      {"name", row.text(1)},
      {"attributes", stored_json(row.optional_text(2))},
  };
}

}  // namespace

std::int64_t insert_group(db::Connection& db, const GroupRecord& group) {
  db.prepare("INSERT INTO fleet_groups(name, attributes) VALUES (?1, ?2)")
      .bind(1, group.name)
      .bind(2, group.attributes.dump())
      .run();
  return db.last_insert_id();
}

bool update_group(db::Connection& db, std::int64_t id, const GroupRecord& group) {
  db.prepare("UPDATE fleet_groups SET name = ?2, attributes = ?3 WHERE id = ?1")
      .bind(1, id)
      .bind(2, group.name)
      .bind(3, group.attributes.dump())
      .run();
  // SQLite counts a matched row as changed even when its values stay the same, so false means only
  // that no group has this id.
  return db.changes() > 0;
}

bool delete_group(db::Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM fleet_groups WHERE id = ?1").bind(1, id).run();
  return db.changes() > 0;
}

std::optional<nlohmann::json> find_group(db::Connection& db, std::int64_t id) {
  auto query = db.prepare("SELECT id, name, attributes FROM fleet_groups WHERE id = ?1");
  query.bind(1, id);
  if (!query.step()) {
    return std::nullopt;
  }
  return group_json(query);
}

nlohmann::json list_groups(db::Connection& db) {
  auto query = db.prepare("SELECT id, name, attributes FROM fleet_groups ORDER BY id");
  nlohmann::json groups = nlohmann::json::array();
  while (query.step()) {
    groups.push_back(group_json(query));
  }
  return groups;
}

nlohmann::json list_groups_of_user(db::Connection& db, std::int64_t user_id) {
  auto query = db.prepare(
      "SELECT g.id, g.name, g.attributes FROM fleet_groups g"
      " JOIN user_group_members m ON m.group_id = g.id WHERE m.user_id = ?1 ORDER BY g.id");
  query.bind(1, user_id);
  nlohmann::json groups = nlohmann::json::array();
  while (query.step()) {
    groups.push_back(group_json(query));
  }
  return groups;
}

void add_user_to_group(db::Connection& db, std::int64_t user_id, std::int64_t group_id) {
  // OR IGNORE turns a constraint violation into a no-op, so the caller is not told whether a row
  // was added.
  db.prepare("INSERT OR IGNORE INTO user_group_members(user_id, group_id) VALUES (?1, ?2)")
      .bind(1, user_id)
      .bind(2, group_id)
      .run();
}

bool group_exists(db::Connection& db, std::int64_t id) {
  auto query = db.prepare("SELECT 1 FROM fleet_groups WHERE id = ?1");
  query.bind(1, id);
  // True as soon as one row comes back; no column is read.
  return query.step();
}

}  // namespace vk::store
