#pragma once
// The demo fleet: the same devices, groups and history for the same settings, around
// Jakarta (-6.2, 106.8).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "util/instant.hpp"

namespace vk::demo {

struct DemoSettings {
  std::int64_t devices = 200;
  std::optional<std::int64_t> records_per_device;  // by default 200 to 400 per device
  Instant newest;                                  // time of each device's newest record
  std::string user_email = "user@vrelkorden.example";
  std::string user_password_hash;
  // Called once the demo user is added, before anything is committed (its password can be
  // shown then); false rolls the whole fill back.
  std::function<bool()> user_added;
};

struct DemoSummary {
  bool filled = false;   // false when the database held devices or groups already
  bool refused = false;  // user_added said no: nothing was written
  std::int64_t devices = 0;
  std::int64_t records = 0;
};

// Fills a database without devices and groups, all in one transaction.
DemoSummary fill_demo(db::Connection& db, const DemoSettings& settings);

}  // namespace vk::demo
