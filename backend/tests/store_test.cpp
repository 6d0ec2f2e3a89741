// The store on a database in memory, below any route: stored JSON read back, and the groups
// of a device kept in the order its record lists them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/schema.hpp"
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

}  // namespace
}  // namespace vk::test
