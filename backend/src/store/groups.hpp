/*
 * Declares the group store: create, change, delete and read by numeric id, plus user membership,
 * which add_user_to_group records and list_groups_of_user reads back.
 */
#pragma once
// Groups of devices and users.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "db/sqlite.hpp"
#include "model/records.hpp"

namespace vk::store {

std::int64_t insert_group(db::Connection& db, const GroupRecord& group);
// update_group and delete_group answer false when no group has the id.
bool update_group(db::Connection& db, std::int64_t id, const GroupRecord& group);
bool delete_group(db::Connection& db, std::int64_t id);
std::optional<nlohmann::json> find_group(db::Connection& db, std::int64_t id);
nlohmann::json list_groups(db::Connection& db);
nlohmann::json list_groups_of_user(db::Connection& db, std::int64_t user_id);
void add_user_to_group(db::Connection& db, std::int64_t user_id, std::int64_t group_id);
bool group_exists(db::Connection& db, std::int64_t id);

}  // namespace vk::store
