#pragma once
// A device's history of data records, and its latest data.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace vk::store {

// Records of a device's history that one page holds.
inline constexpr std::int64_t kDataPageSize = 100;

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
// One page of the history, newest first, as JSON text ready to be sent.
std::string data_page(db::Connection& db, std::int64_t device_id, std::string_view unique_id,
                      std::int64_t page);
std::int64_t count_data(db::Connection& db, std::int64_t device_id);

}  // namespace vk::store
