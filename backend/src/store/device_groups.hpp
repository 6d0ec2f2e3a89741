#pragma once
// The groups a device belongs to, in the order its record lists them.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/sqlite.hpp"

namespace vk::store {

// Makes the list the device's groups; an id listed twice keeps its first place.
void replace_device_groups(db::Connection& db, std::int64_t device_id,
                           const std::vector<std::int32_t>& group_ids);

// The first id of the list that names no group, if any.
std::optional<std::int32_t> first_unknown_group(db::Connection& db,
                                                const std::vector<std::int32_t>& ids);

}  // namespace vk::store
