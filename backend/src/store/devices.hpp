#pragma once
// Devices, their group memberships, their history of data records and the middleware names.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "model/records.hpp"
#include "util/instant.hpp"

namespace vk::store {

// Records of a device's history that one page holds.
inline constexpr std::int64_t kDataPageSize = 100;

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
// One page of the devices whose unique ID holds `part` (every device when it is absent),
// in unique-ID order.
std::string list_device_page(db::Connection& db, const std::optional<std::string>& part,
                             std::int64_t page, std::int64_t limit);
std::int64_t count_devices(db::Connection& db, const std::optional<std::string>& part);
nlohmann::json last_positions(db::Connection& db);

// The first id of the list that names no group, if any.
std::optional<std::int32_t> first_unknown_group(db::Connection& db,
                                                const std::vector<std::int32_t>& ids);

struct DataRecord {
  std::int64_t recv_ms = 0;
  std::string name;
  nlohmann::json properties;
  nlohmann::json middlewares;
  nlohmann::json attributes;
};
void insert_data_record(db::Connection& db, std::int64_t device_id, const DataRecord& record);
// Makes the record the device's latest data.
void set_latest_data(db::Connection& db, std::int64_t device_id, const DataRecord& record);
std::string data_page(db::Connection& db, std::int64_t device_id, std::string_view unique_id,
                      std::int64_t page);
std::int64_t count_data(db::Connection& db, std::int64_t device_id);

std::vector<std::string> middleware_names(db::Connection& db);

// "%" + text with "%", "_" and "\" escaped + "%", for LIKE ... ESCAPE '\'.
std::string contains_pattern(std::string_view text);

}  // namespace vk::store
