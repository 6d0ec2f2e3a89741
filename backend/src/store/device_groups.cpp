/*
 * Keeps a device's group memberships with a position each, so reads can list them in the record's
 * order, and checks listed ids against fleet_groups.
 */
#include "store/device_groups.hpp"

namespace vk::store {

void replace_device_groups(db::Connection& db, std::int64_t device_id,
                           const std::vector<std::int32_t>& group_ids) {
  // Old members go first, so an empty list leaves the device in no group.
  db.prepare("DELETE FROM device_group_members WHERE device_id = ?1").bind(1, device_id).run();
  std::int64_t position = 0;
  for (const std::int32_t group_id : group_ids) {
    // The position advances even for an ignored repeat; gaps are harmless because positions are
    // only sorted.
    db.prepare(
          "INSERT OR IGNORE INTO device_group_members(device_id, group_id, position)"
          " VALUES (?1, ?2, ?3)")
        .bind(1, device_id)
        .bind(2, group_id)
        .bind(3, position++)
        .run();
  }
}

std::optional<std::int32_t> first_unknown_group(db::Connection& db,
                                                const std::vector<std::int32_t>& ids) {
  // One lookup per id, stopping at the first miss.
  for (const std::int32_t id : ids) {
    auto query = db.prepare("SELECT 1 FROM fleet_groups WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace vk::store
