#pragma once
// Devices: their records, the lists of them, and the search on their unique IDs.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "model/records.hpp"

namespace vk::store {

// Inserts the device; throws db::Error with a constraint code for a taken unique ID.
std::int64_t insert_device(db::Connection& db, const DeviceRecord& device);
// Replaces the device's fields; an optional field the record leaves absent keeps its stored
// value. False when no device has that unique ID.
bool update_device(db::Connection& db, std::string_view unique_id, const DeviceRecord& device);
bool delete_device(db::Connection& db, std::string_view unique_id);

std::optional<std::int64_t> find_device_id(db::Connection& db, std::string_view unique_id);
std::optional<nlohmann::json> find_device(db::Connection& db, std::string_view unique_id);
// The lists below come as JSON text, ready to be sent.
std::string list_devices(db::Connection& db);
// The same list a batch at a time: up to `limit` devices after the unique ID `after` (from the
// first when it is absent), each with a leading "," but the list's first. Answers how many it
// appended and leaves `after` at the last of them.
std::size_t append_devices_after(db::Connection& db, std::optional<std::string>& after,
                                 std::size_t limit, std::string& out);
// One page of the devices whose unique ID holds `part` (every device when it is absent),
// in unique-ID order.
std::string list_device_page(db::Connection& db, const std::optional<std::string>& part,
                             std::int64_t page, std::int64_t limit);
std::int64_t count_devices(db::Connection& db, const std::optional<std::string>& part);
nlohmann::json last_positions(db::Connection& db);

// "%" + text with "%", "_" and "\" escaped + "%", for LIKE ... ESCAPE '\'.
std::string contains_pattern(std::string_view text);

}  // namespace vk::store
