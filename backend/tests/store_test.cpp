// The store on a database in memory, below any route: stored JSON read back, the groups of a
// device kept in the order its record lists them, and deep pages of the devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "fixtures.hpp"
#include "model/records.hpp"
#include "store/device_groups.hpp"
#include "store/devices.hpp"
#include "store/groups.hpp"
#include "store/stored_json.hpp"

namespace vk::test {
namespace {

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(StoredJson, ADamagedOrTooDeepTextReadsAsItsFallback) {
  const nlohmann::json fallback = {{"fallback", true}};
  struct Case {
    std::optional<std::string> text;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {"{\"a\":", fallback},
      {"{\"a\":1} {", fallback},
      {"{\"a\":1}", {{"a", 1}}},
      {"null", nullptr},
      {"\"text\"", "text"},
      {nested(64), nlohmann::json::parse(nested(64))},
      // Deeper than a request body may nest: stored before the limit, never sent on.
      {nested(65), fallback},
      {"{\"a\":" + nested(64) + "}", fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::stored_json(c.text, fallback), c.expected) << c.text.value_or("(null)");
  }
  EXPECT_TRUE(store::stored_json(std::string("{")).is_null());
}

class DeviceGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::migrate(*db_);
    for (const char* name : {"first", "second", "third"}) {
      store::insert_group(*db_, GroupRecord{name, nlohmann::json::object()});
    }
  }

  // The device's groups as its reply lists them.
  nlohmann::json groups_of(const std::string& unique_id) {
    return store::find_device(*db_, unique_id).value()["group_id"];
  }

  static DeviceRecord device(const std::string& unique_id, nlohmann::json group_id) {
    auto body = device_body(unique_id);
    body["group_id"] = std::move(group_id);
    return read_device(body).value();
  }

  std::unique_ptr<db::Connection> db_ = db::Connection::open(":memory:");
};

TEST_F(DeviceGroupsTest, ADeviceKeepsItsGroupsInTheRecordsOrderOnceEach) {
  struct Case {
    nlohmann::json written;  // group_id of the record; null leaves the groups as they are
    nlohmann::json read;
  };
  const Case cases[] = {
      {{3, 1, 3, 2}, {3, 1, 2}},
      {{2}, {2}},
      {nullptr, {2}},
      {nlohmann::json::array(), nlohmann::json::array()},
      {{1, 1}, {1}},
  };
  store::insert_device(*db_, device("car-1", nlohmann::json::array()));
  for (const auto& c : cases) {
    ASSERT_TRUE(store::update_device(*db_, "car-1", device("car-1", c.written))) << c.written;
    EXPECT_EQ(groups_of("car-1"), c.read) << c.written;
  }
  store::insert_device(*db_, device("car-2", {2, 3}));
  EXPECT_EQ(groups_of("car-2"), nlohmann::json({2, 3}));
  EXPECT_EQ(groups_of("car-1"), nlohmann::json({1}));
}

TEST_F(DeviceGroupsTest, TheFirstUnknownGroupOfAListIsNamed) {
  struct Case {
    std::vector<std::int32_t> ids;
    std::optional<std::int32_t> unknown;
  };
  const Case cases[] = {
      {{}, std::nullopt}, {{1, 2, 3}, std::nullopt}, {{1, 99, 98}, 99}, {{0}, 0}, {{-1, 1}, -1},
      {{3, 3, 4}, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::first_unknown_group(*db_, c.ids), c.unknown) << nlohmann::json(c.ids);
  }
}

// Devices named prefix-0000 up, written straight to the table as any writer would.
void add_devices(db::Connection& db, const std::string& prefix, int count) {
  db::Transaction transaction(db, db::Transaction::Kind::Write);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "-%04d", i);
    db.prepare(
          "INSERT INTO devices(unique_id, name, status, disabled, last_update, phone, model,"
          " contact, category) VALUES (?1, 'n', 'online', 0, '2026-01-01T00:00:00Z', '', '', '',"
          " '')")
        .bind(1, prefix + name)
        .run();
  }
  transaction.commit();
}

std::vector<std::string> page_of(db::Connection& db, std::int64_t page, std::int64_t limit) {
  std::vector<std::string> ids;
  for (const auto& device :
       nlohmann::json::parse(store::list_device_page(db, std::nullopt, page, limit))) {
    ids.push_back(device["uniqueId"].get<std::string>());
  }
  return ids;
}

std::vector<std::string> page_by_offset(db::Connection& db, std::int64_t page, std::int64_t limit) {
  std::vector<std::string> ids;
  auto query = db.prepare("SELECT unique_id FROM devices ORDER BY unique_id LIMIT ?1 OFFSET ?2");
  query.bind(1, limit).bind(2, (page - 1) * limit);
  while (query.step()) {
    ids.push_back(query.text(0));
  }
  return ids;
}

// Deep pages start their walk from points of the order remembered between requests: every
// change to the devices, and a page of another database read in between, must leave each page
// as a plain offset gives it.
TEST(DevicePages, DeepPagesFollowEveryChangeOfTheOrder) {
  auto db = db::Connection::open(":memory:");
  auto other = db::Connection::open(":memory:");
  db::migrate(*db);
  db::migrate(*other);
  add_devices(*db, "car", 1500);
  add_devices(*other, "bus", 1500);
  struct Page {
    std::int64_t page, limit;
  };
  // Around the remembered points, straddling them, the last partial page and past the end.
  const Page pages[] = {{1, 10},   {52, 10},  {512, 1},  {513, 1},   {514, 1},
                        {1025, 1}, {147, 7},  {6, 100},  {15, 100},  {16, 100},
                        {17, 100}, {1501, 1}, {1502, 1}, {2000, 100}};
  const auto check = [&](const char* after) {
    for (const auto& p : pages) {
      EXPECT_EQ(page_of(*db, p.page, p.limit), page_by_offset(*db, p.page, p.limit))
          << after << ": page " << p.page << " of " << p.limit;
    }
  };
  check("the first read");
  check("a second read");
  // Each change below shifts every deep page by one or renames a device on it.
  add_devices(*db, "a", 1);
  check("a device that sorts first");
  db->prepare("UPDATE devices SET unique_id = 'zz' WHERE unique_id = 'car-0700'").run();
  check("a rename to the end");
  ASSERT_TRUE(store::delete_device(*db, "car-0003"));
  check("a deletion");
  EXPECT_EQ(page_of(*other, 52, 10), page_by_offset(*other, 52, 10));
  check("a page of another database");
  store::insert_device(*db, read_device(device_body("car-0600x")).value());
  check("a device through the store");
}

}  // namespace
}  // namespace vk::test
