/*
 * Builds the same demo fleet for the same settings inside one write transaction. It first checks
 * that devices and fleet_groups are both empty, then inserts four groups and, when asked, a demo
 * user in the first two. For each device it then writes a device row and a history of records five
 * minutes apart that ends at settings.newest. One fixed-seed splitmix generator makes every random
 * choice, so the output repeats only while the draws keep their order. Every return before the
 * commit leaves the transaction uncommitted, so nothing is written.
 */
#include "demo/demo_data.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "store/device_data.hpp"
#include "store/devices.hpp"
#include "store/groups.hpp"
#include "store/users.hpp"

namespace vk::demo {
namespace {

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // n must be positive. The result is the remainder, so below(5) yields 0 to 4.
  std::int64_t below(std::int64_t n) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
  }
  // The top 53 bits times 2^-53 give a fraction in [0, 1), so the result lies in [low, high).
  double between(double low, double high) {
    return low + (high - low) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(N)))];
  }

 private:
  std::uint64_t state_;
};

// Rounds to steps of 1/scale: rounded(12.3456, 100) is 12.35.
double rounded(double value, double scale) {
  return std::round(value * scale) / scale;
}

constexpr std::array<const char*, 5> kCategories = {"car", "truck", "bike", "boat", "cargo"};
constexpr std::array<const char*, 5> kCategoryNames = {"Car", "Truck", "Bike", "Boat", "Cargo"};
constexpr std::array<const char*, 5> kModels = {"GT06N", "TK103", "FMB920", "ST-901", "X3"};
constexpr std::array<const char*, 6> kContacts = {"Budi Santoso", "Siti Rahayu",  "Agus Wijaya",
                                                  "Dewi Lestari", "Rudi Hartono", "Maya Sari"};
constexpr std::array<const char*, 5> kColours = {"white", "black", "silver", "red", "blue"};
constexpr std::array<const char*, 6> kMiddlewares = {"geofence",         "overspeed-alert",
                                                     "fuel-monitor",     "ignition-tracker",
                                                     "driver-behaviour", "temperature-log"};

struct DemoGroup {
  const char* name;
  const char* region;
};
constexpr std::array<DemoGroup, 4> kGroups = {{{"Logistics", "Jakarta Utara"},
                                               {"Public Transport", "Jakarta Pusat"},
                                               {"Rental Cars", "Jakarta Selatan"},
                                               {"Field Service", "Bekasi"}}};

// Distinct for every index below 10^11: 1000003 is prime to 10^11.
std::string unique_id_of(std::int64_t index) {
  // index * 1000003 stays within int64 for any index below 10^11. Index 0 gives serial 31415926535
  // and the id "861231415926535". Index 1 gives 31416926538.
  const std::int64_t serial = (index * 1000003 + 31415926535LL) % 100000000000LL;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "8612%011lld", static_cast<long long>(serial));
  return buffer;
}

// The ids come back in kGroups order. add_user and the round-robin group assignment depend on that
// order.
std::vector<std::int64_t> add_groups(db::Connection& db) {
  std::vector<std::int64_t> ids;
  for (const auto& group : kGroups) {
    ids.push_back(store::insert_group(
        db, GroupRecord{group.name, nlohmann::json{{"region", group.region}, {"shift", "day"}}}));
  }
  return ids;
}

void add_user(db::Connection& db, const DemoSettings& settings,
              const std::vector<std::int64_t>& group_ids) {
  UserRecord user;
  user.name = "Demo Operator";
  user.email = settings.user_email;
  user.phone = "+62 812 5550 1000";
  user.administrator = false;
  user.disabled = false;
  user.readonly = false;
  user.map = "osm";
  user.attributes = TextMap{{"team", "operations"}};
  const std::int64_t id = store::insert_user(db, user, settings.user_password_hash);
  // at() throws if there are fewer than two groups. kGroups holds four.
  store::add_user_to_group(db, id, group_ids.at(0));
  store::add_user_to_group(db, id, group_ids.at(1));
}

}  // namespace

DemoSummary fill_demo(db::Connection& db, const DemoSettings& settings) {
  DemoSummary summary;
  db::Transaction transaction(db, db::Transaction::Kind::Write);
  {
    // One count over both tables: any row in either makes the fill return with filled still false.
    auto existing =
        db.prepare("SELECT (SELECT count(*) FROM devices) + (SELECT count(*) FROM fleet_groups)");
    existing.step();
    if (existing.int64(0) > 0) {
      return summary;
    }
  }
  const auto group_ids = add_groups(db);
  // The user is added only when a password hash is given and find_login finds nothing for the
  // email.
  if (!settings.user_password_hash.empty() && !store::find_login(db, settings.user_email)) {
    add_user(db, settings, group_ids);
    // The callback runs before the commit. Returning false here drops the groups and the user
    // along with everything else.
    if (settings.user_added && !settings.user_added()) {
      summary.refused = true;
      return summary;
    }
  }

  Random random(0x5EEDF1EE7ULL);
  constexpr std::int64_t kStepMs = 5 * 60 * 1000;  // one record every five minutes
  const std::int64_t newest_ms = settings.newest.seconds * 1000;
  for (std::int64_t i = 0; i < settings.devices; ++i) {
    const auto category = static_cast<std::size_t>(random.below(5));
    // Devices with i = 9, 19, 29, … get no records and are always offline.
    const bool reports = i % 10 != 9;    // every tenth device never reported
    const bool long_names = i % 3 == 1;  // latitude/longitude instead of lat/lon
    // value_or evaluates its argument, so the 200-to-400 draw is taken from every reporting device
    // even when records_per_device is set.
    const std::int64_t count =
        !reports ? 0 : settings.records_per_device.value_or(200 + random.below(201));

    DeviceRecord device;
    char name[64];
    std::snprintf(name, sizeof name, "%s %03lld", kCategoryNames[category],
                  static_cast<long long>(i + 1));
    device.name = name;
    device.unique_id = unique_id_of(i);
    // Because of &&, the draw happens only for reporting devices. About three in four of them are
    // online.
    device.status = reports && random.below(4) != 0 ? "online" : "offline";
    device.disabled = false;
    // One draw per statement: the order of arguments is not fixed by the language.
    const auto operator_digit = random.below(10);
    const auto phone_high = random.below(10000);
    const auto phone_low = random.below(10000);
    char phone[32];
    std::snprintf(phone, sizeof phone, "+62 81%lld %04lld %04lld",
                  static_cast<long long>(operator_digit), static_cast<long long>(phone_high),
                  static_cast<long long>(phone_low));
    device.phone = phone;
    device.model = random.pick(kModels);
    device.contact = random.pick(kContacts);
    device.category = kCategories[category];
    // Registered 30 to 429 days before the newest instant.
    device.registration_date =
        Instant{settings.newest.seconds - (30 + random.below(400)) * 86400, 0};
    device.last_update = reports ? settings.newest : *device.registration_date;
    // A plate like "B 4821 QKT": four digits from 1000 to 9999, then three capital letters.
    std::string plate = "B " + std::to_string(1000 + random.below(9000)) + " ";
    for (int letter = 0; letter < 3; ++letter) {
      plate += static_cast<char>('A' + random.below(26));
    }
    device.attributes = nlohmann::json{{"plate", plate}, {"colour", random.pick(kColours)}};
    std::vector<std::string> middlewares;
    for (const char* middleware : kMiddlewares) {
      // Each middleware is chosen on its own with chance one in three.
      if (random.below(3) == 0) {
        middlewares.emplace_back(middleware);
      }
    }
    device.middlewares = middlewares;
    // Groups are assigned round-robin. With four groups, device i = 5 joins the second group.
    device.group_id = std::vector<std::int32_t>{
        static_cast<std::int32_t>(group_ids[static_cast<std::size_t>(i) % group_ids.size()])};
    const std::int64_t device_id = store::insert_device(db, device);
    ++summary.devices;

    // The start position is drawn inside a box around Jakarta and rounded to a millionth of a
    // degree.
    double lat = rounded(random.between(-6.35, -6.05), 1e6);
    double lon = rounded(random.between(106.6, 107.0), 1e6);
    double odometer = rounded(random.between(1000, 90000), 10);
    // One jitter of 0 to 59 seconds shifts all of this device's records.
    const std::int64_t jitter_ms = random.below(60) * 1000;
    store::DataRecord record;
    record.name = device.name;
    record.middlewares = middlewares;
    record.attributes = *device.attributes;
    // k counts down, so records are written oldest first. With 200 records, the first is at
    // newest_ms - 199 × 5 min - jitter, and the last at newest_ms - jitter.
    for (std::int64_t k = count - 1; k >= 0; --k) {
      record.recv_ms = newest_ms - k * kStepMs - jitter_ms;
      const bool moving = random.below(4) != 0;
      const double speed = moving ? rounded(random.between(5, 80), 10) : 0.0;
      if (moving) {
        lat = rounded(lat + random.between(-0.002, 0.002), 1e6);
        lon = rounded(lon + random.between(-0.002, 0.002), 1e6);
        // Five minutes is 1/12 of an hour, so the odometer grows by speed / 12.
        odometer = rounded(odometer + speed / 12.0, 10);
      }
      // Braced list elements are evaluated in order, so the draws inside this list keep a fixed
      // order.
      record.properties = nlohmann::json{
          {long_names ? "latitude" : "lat", lat},
          {long_names ? "longitude" : "lon", lon},
          {"speed", speed},
          {"course", random.below(360)},
          {"altitude", random.below(40) + 5},
          {"ignition", moving},
          {"battery", rounded(random.between(11.8, 13.4), 100)},
          {"satellites", random.below(9) + 4},
          {"odometer", odometer},
          {"adaptive_gateway_timestamp", record.recv_ms / 1000},
      };
      store::insert_data_record(db, device_id, record);
      ++summary.records;
    }
    // After the loop, record holds the newest record. It is stored as latest only if at least one
    // record was written.
    if (count > 0) {
      store::set_latest_data(db, device_id, record);
    }
  }
  transaction.commit();
  summary.filled = true;
  return summary;
}

}  // namespace vk::demo
