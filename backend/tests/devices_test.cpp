/*
 * Drives the device routes of a running server over HTTP: create, read, update and delete by
 * unique ID, substring search, paged lists and counts, per-device history pages, and how lists
 * read back rows changed directly in the SQLite file. DevicesTest starts each test with no devices
 * and signs in as admin_; DemoDevicesTest starts with a demo fleet of 30 devices and signs in as
 * user_. Both go through server_ from the fixture. One test stops server_, edits the file with
 * SQLite while no server holds it, then starts a new ServerProcess on the same path with the same
 * arguments.
 */
#include <sqlite3.h>

#include <algorithm>

#include "api_fixture.hpp"

namespace vk::test {
namespace {

using DevicesTest = ApiTest;
using DemoDevicesTest = DemoApiTest;

TEST_F(DevicesTest, AwkwardUniqueIdsStayOneSegmentThroughCreateReadUpdateDelete) {
  // The longest unique ID taken, every byte of it percent-encoded: each route still reaches it.
  std::string longest;
  // Each pass adds three bytes ("/" and the two bytes of é). After 85 passes the string holds 255
  // bytes, and another pass would make 258, so the loop stops; the "x" brings it to exactly 256.
  while (longest.size() + 3 <= 256) {
    longest += "/\xc3\xa9";
  }
  longest += "x";
  ASSERT_EQ(longest.size(), 256u);
  // The slash, query characters, percent sign and ".." would change the route if sent raw; encode
  // is applied on every use so each ID stays one path segment or one query value.
  for (const std::string& unique_id :
       {std::string("plain-1"), std::string("a/b"), std::string("x&y#z w"),
        std::string("q?uniqueId=1"), std::string("100%_"), std::string(".."), longest}) {
    SCOPED_TRACE(unique_id);
    const auto created =
        server_->request("POST", "/api/v1/devices", admin_, device_body(unique_id).dump());
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(created.body["uniqueId"], unique_id);
    // No data has arrived yet, so the reply has no latestData member.
    EXPECT_FALSE(created.body.contains("latestData"));
    EXPECT_EQ(created.body["middlewares"], nlohmann::json::array({"geofence"}));
    EXPECT_EQ(created.body["lastUpdate"], "2026-02-01T10:00:00Z");

    const auto single = server_->get("/api/v1/devices?uniqueId=" + encode(unique_id), admin_);
    ASSERT_EQ(single.body.size(), 1u);
    // The query by unique ID must return exactly what the create answered, member for member.
    EXPECT_EQ(single.body[0], created.body);

    auto edit = device_body(unique_id, "Renamed");
    // A null middlewares in the update counts as absent, so the reply still lists the stored
    // ["geofence"].
    edit["middlewares"] = nullptr;  // absent: the stored list stays
    const auto updated =
        server_->request("PUT", "/api/v1/devices/" + encode(unique_id), admin_, edit.dump());
    ASSERT_EQ(updated.status, 200);
    EXPECT_EQ(updated.body["name"], "Renamed");
    EXPECT_EQ(updated.body["middlewares"], nlohmann::json::array({"geofence"}));

    // A new device has no history: a zero count and an empty first page.
    EXPECT_EQ(server_->get("/api/v1/devices_data/" + encode(unique_id) + "/count", admin_).body,
              (nlohmann::json{{"count", 0}}));
    EXPECT_EQ(server_->get("/api/v1/devices_data/" + encode(unique_id) + "?page=1", admin_).body,
              nlohmann::json::array());
    // Each device is deleted before the next is created, so this substring count sees only the
    // current one.
    EXPECT_EQ(
        server_->get("/api/v2/devices/count?uniqueId=" + encode(unique_id), admin_).body["count"],
        1);
    const auto deleted = server_->request("DELETE", "/api/v1/devices/" + encode(unique_id), admin_);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_TRUE(deleted.body.is_object());
    EXPECT_EQ(server_->get("/api/v1/devices?uniqueId=" + encode(unique_id), admin_).body,
              nlohmann::json::array());
  }
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).body, nlohmann::json::array());
}

// Duplicate create and renaming onto "two" both answer 409. A PUT to a missing path answers 404
// even though its body's ID is free. A rename moves the device, so the old ID then finds nothing.
TEST_F(DevicesTest, UpdateGoesToThePathAndMayRenameButNeverOntoATakenId) {
  ASSERT_EQ(server_->request("POST", "/api/v1/devices", admin_, device_body("one").dump()).status,
            201);
  ASSERT_EQ(server_->request("POST", "/api/v1/devices", admin_, device_body("two").dump()).status,
            201);
  EXPECT_EQ(server_->request("POST", "/api/v1/devices", admin_, device_body("one").dump()).status,
            409);
  EXPECT_EQ(
      server_->request("PUT", "/api/v1/devices/one", admin_, device_body("two").dump()).status,
      409);
  EXPECT_EQ(
      server_->request("PUT", "/api/v1/devices/none", admin_, device_body("none").dump()).status,
      404);
  const auto renamed =
      server_->request("PUT", "/api/v1/devices/one", admin_, device_body("three").dump());
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(renamed.body["uniqueId"], "three");
  EXPECT_EQ(server_->get("/api/v1/devices?uniqueId=one", admin_).body, nlohmann::json::array());
  EXPECT_EQ(server_->request("DELETE", "/api/v1/devices/one", admin_).status, 404);
}

TEST_F(DevicesTest, IllTypedDeviceBodiesAreRefusedAndWriteNothing) {
  // The first four bodies each lack one required member; the next eight hold a value of the wrong
  // type or an empty ID.
  std::vector<nlohmann::json> bodies;
  for (const char* key : {"lastUpdate", "name", "disabled", "category"}) {
    auto body = device_body("bad");
    body.erase(key);
    bodies.push_back(body);
  }
  const std::vector<std::pair<const char*, nlohmann::json>> wrong = {
      {"lastUpdate", nullptr},  {"lastUpdate", "yesterday"},
      {"disabled", "no"},       {"middlewares", {"a", 1}},
      {"group_id", {1.5}},      {"uniqueId", ""},
      {"registrationDate", 12}, {"name", nullptr}};
  for (const auto& [key, value] : wrong) {
    auto body = device_body("bad");
    body[key] = value;
    bodies.push_back(body);
  }
  for (const auto& body : bodies) {
    const auto answer = server_->request("POST", "/api/v1/devices", admin_, body.dump());
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_TRUE(answer.body["message"].is_string());
  }
  // Empty list and zero count show that no refused body left a row behind.
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).body, nlohmann::json::array());
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 0}}));
}

TEST_F(DevicesTest, SearchMatchesASubstringWithWildcardsTakenLiterally) {
  // Five IDs: three differ only by a character that LIKE or an escape could treat specially, one
  // differs by a plain letter, and one shares no prefix.
  for (const char* id : {"ab%cd", "ab_cd", "abXcd", "ab\\cd", "zzz"}) {
    ASSERT_EQ(server_->request("POST", "/api/v1/devices", admin_, device_body(id).dump()).status,
              201);
  }
  struct Case {
    std::string search;
    std::vector<std::string> found;
  };
  // For example "b_c" must find only "ab_cd", not "abXcd", so "_" matches only itself. The quoted
  // OR text matches nothing and is not run as SQL.
  const Case cases[] = {
      {"b%c", {"ab%cd"}},
      {"b_c", {"ab_cd"}},
      {"b\\c", {"ab\\cd"}},
      {"%", {"ab%cd"}},
      {"ab", {"ab%cd", "abXcd", "ab\\cd", "ab_cd"}},
      {"", {"ab%cd", "abXcd", "ab\\cd", "ab_cd", "zzz"}},
      {"' OR '1'='1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    const auto page =
        server_->get("/api/v2/devices?page=1&limit=100&uniqueId=" + encode(c.search), admin_);
    ASSERT_EQ(page.status, 200);
    std::vector<std::string> found;
    for (const auto& device : page.body) {
      found.push_back(device["uniqueId"]);
    }
    std::vector<std::string> expected = c.found;
    // Only the expected list is sorted, so the reply itself must come in ascending byte order of
    // uniqueId: "ab%cd", "abXcd", "ab\\cd", "ab_cd".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    const auto count = server_->get("/api/v2/devices/count?uniqueId=" + encode(c.search), admin_);
    EXPECT_EQ(count.body, (nlohmann::json{{"count", c.found.size()}}));
  }
}

TEST_F(DemoDevicesTest, PagedListAndCountsAgreeAndBadPagingIsRefused) {
  const auto all = server_->get("/api/v1/devices", user_).body;
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(server_->get("/api/v2/devices/count", user_).body, (nlohmann::json{{"count", 30}}));

  std::vector<nlohmann::json> paged;
  // With limit 8 and 30 devices, pages 1 to 3 hold 8 each and page 4 holds the remaining 6.
  for (int page = 1; page <= 4; ++page) {
    const auto answer =
        server_->get("/api/v2/devices?page=" + std::to_string(page) + "&limit=8", user_);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), page < 4 ? 8u : 6u);
    paged.insert(paged.end(), answer.body.begin(), answer.body.end());
  }
  // The pages joined in order equal the unpaged v1 list, so both lists use the same order.
  EXPECT_EQ(nlohmann::json(paged), all);
  EXPECT_EQ(server_->get("/api/v2/devices?page=5&limit=8", user_).body, nlohmann::json::array());
  // Without page and limit the host's defaults apply: page 1 of 10.
  EXPECT_EQ(server_->get("/api/v2/devices", user_).body.size(), 10u);

  // Refused: page below 1, limit below 1 or above 100, text, a fraction, and a page number too
  // large. Limits 100 and 1 below show the accepted bounds.
  for (const char* query :
       {"page=0&limit=10", "page=-1&limit=10", "page=1&limit=0", "page=1&limit=101",
        "page=x&limit=10", "page=1&limit=1.5", "page=99999999999&limit=10"}) {
    const auto answer = server_->get(std::string("/api/v2/devices?") + query, user_);
    EXPECT_EQ(answer.status, 400) << query;
    EXPECT_TRUE(answer.body["message"].is_string()) << query;
  }
  EXPECT_EQ(server_->get("/api/v2/devices?page=1&limit=100", user_).body.size(), 30u);
  EXPECT_EQ(server_->get("/api/v2/devices?page=1&limit=1", user_).body.size(), 1u);
}

TEST_F(DemoDevicesTest, DemoFleetHasBothPositionFormsAndSomeSilentDevices) {
  const auto all = server_->get("/api/v1/devices", user_).body;
  int short_names = 0, long_names = 0, silent = 0;
  for (const auto& device : all) {
    // A device with no latestData also has no recvServerTime.
    if (!device.contains("latestData")) {
      ++silent;
      EXPECT_FALSE(device.contains("recvServerTime"));
      continue;
    }
    const auto& data = device["latestData"];
    // Positions come in two forms, lat/lon or latitude/longitude, each within 0.3 degrees of the
    // same point.
    if (data.contains("lat")) {
      ++short_names;
      EXPECT_NEAR(data["lat"].get<double>(), -6.2, 0.3);
      EXPECT_NEAR(data["lon"].get<double>(), 106.8, 0.3);
    } else {
      ++long_names;
      EXPECT_NEAR(data["latitude"].get<double>(), -6.2, 0.3);
      EXPECT_NEAR(data["longitude"].get<double>(), 106.8, 0.3);
    }
    EXPECT_EQ(device["recvServerTime"].get<std::string>().back(), 'Z');
  }
  EXPECT_GT(short_names, 0);
  EXPECT_GT(long_names, 0);
  EXPECT_GT(silent, 0);
  const auto positions = server_->get("/api/v1/devices-last-position", user_).body;
  // The last-position list holds one entry for each reporting device and none for silent ones.
  EXPECT_EQ(positions.size(), static_cast<std::size_t>(short_names + long_names));
  const auto middlewares = server_->get("/api/v1/get-middlewares", user_).body;
  EXPECT_TRUE(middlewares["middlewares"].is_array());
  EXPECT_GE(middlewares["middlewares"].size(), 6u);
}

// The lists are written from the stored rows as they stand: a damaged or too deep stored JSON
// text reads as its fallback, and odd column texts are escaped as every other reply escapes them.
TEST_F(DemoDevicesTest, ListsWrittenFromStoredRowsStayJsonWhateverTheRowsHold) {
  const auto before = server_->get("/api/v1/devices", user_).body;
  const auto reporting = std::find_if(before.begin(), before.end(), [](const auto& device) {
    return device.contains("latestData");
  });
  ASSERT_NE(reporting, before.end());
  const std::string unique_id = (*reporting)["uniqueId"];
  // The server must exit with status 0 before the file is edited underneath it.
  ASSERT_EQ(server_->stop(), 0) << server_->output();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    // Valid for SQLite, deeper than any request may nest: stored before that limit existed.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // attributes becomes truncated JSON, middlewares NULL, and latest_data 200 nested arrays. name
    // gets a tab, a quote, byte 1 and the invalid byte 0xff before "A". The history rows get a
    // non-object, an empty text and the deep array.
    const std::string damage =
        "UPDATE devices SET attributes = '{\"a\":', middlewares = NULL, latest_data = '" + deep +
        "', name = 'tab\tquote\"' || char(1) || cast(x'ff41' AS TEXT) WHERE unique_id = '" +
        unique_id +
        "';"
        "UPDATE device_data SET properties = 'nope', attributes = '', middlewares = '" +
        deep + "' WHERE device_id = (SELECT id FROM devices WHERE unique_id = '" + unique_id +
        "');";
    EXPECT_EQ(sqlite3_exec(db, damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // Restarts on the same file with the fixture's arguments.
  server_ = std::make_unique<ServerProcess>(db_path(), extra_args());
  ASSERT_TRUE(server_->running()) << server_->output();
  const auto all = server_->get("/api/v1/devices", user_);
  ASSERT_EQ(all.status, 200);
  ASSERT_TRUE(all.body.is_array()) << "the list is not JSON";
  ASSERT_EQ(all.body.size(), before.size());
  const auto damaged = std::find_if(all.body.begin(), all.body.end(), [&](const auto& device) {
    return device["uniqueId"] == unique_id;
  });
  ASSERT_NE(damaged, all.body.end());
  // Each unreadable stored text falls back to its empty form: an object for attributes and
  // latestData, an array for middlewares.
  EXPECT_EQ((*damaged)["attributes"], nlohmann::json::object());
  EXPECT_EQ((*damaged)["middlewares"], nlohmann::json::array());
  EXPECT_EQ((*damaged)["latestData"], nlohmann::json::object());
  // The invalid byte reads back as U+FFFD (ef bf bd). The literal is split so that "A" is not
  // taken as a further hex digit of the \xbd escape.
  EXPECT_EQ((*damaged)["name"],
            "tab\tquote\"\x01\xef\xbf\xbd"
            "A");
  // The single device, the paged list and the list agree on every member.
  const auto single = server_->get("/api/v1/devices?uniqueId=" + encode(unique_id), user_).body;
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], *damaged);
  const auto page = server_->get("/api/v2/devices?page=1&limit=100", user_).body;
  // With limit 100 all 30 devices fit on one page, which must equal the v1 list, damaged row
  // included.
  EXPECT_EQ(page, all.body);

  const auto history = server_->get("/api/v1/devices_data/" + encode(unique_id) + "?page=1", user_);
  ASSERT_EQ(history.status, 200);
  ASSERT_TRUE(history.body.is_array() && !history.body.empty()) << "the history is not JSON";
  // The history row falls back the same way: properties and attributes become {}, and middlewares
  // becomes [].
  EXPECT_EQ(history.body[0]["properties"], nlohmann::json::object());
  EXPECT_EQ(history.body[0]["attributes"], nlohmann::json::object());
  EXPECT_EQ(history.body[0]["middlewares"], nlohmann::json::array());
  EXPECT_EQ(history.body[0]["device_unique_id"], unique_id);
}

TEST_F(DemoDevicesTest, HistoryPagesHoldAHundredRecordsNewestFirst) {
  const auto all = server_->get("/api/v1/devices", user_).body;
  const auto reporting = std::find_if(
      all.begin(), all.end(), [](const auto& device) { return device.contains("latestData"); });
  ASSERT_NE(reporting, all.end());
  const std::string base = "/api/v1/devices_data/" + encode((*reporting)["uniqueId"]);
  // The chosen device holds 150 records: 100 on page 1, 50 on page 2, and none on page 3.
  EXPECT_EQ(server_->get(base + "/count", user_).body, (nlohmann::json{{"count", 150}}));

  const auto first = server_->get(base + "?page=1", user_);
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.body.size(), 100u);
  const auto second = server_->get(base + "?page=2", user_).body;
  ASSERT_EQ(second.size(), 50u);
  EXPECT_EQ(server_->get(base + "?page=3", user_).body, nlohmann::json::array());

  const auto& newest = first.body[0];
  for (const char* key :
       {"device_unique_id", "name", "recvServerTime", "properties", "middlewares", "attributes"}) {
    EXPECT_TRUE(newest.contains(key)) << key;
  }
  EXPECT_EQ(newest["device_unique_id"], (*reporting)["uniqueId"]);
  // The newest record is the one the device list shows as latestData, with the same receive time.
  EXPECT_EQ(newest["properties"], (*reporting)["latestData"]);
  EXPECT_EQ(newest["recvServerTime"], (*reporting)["recvServerTime"]);
  // adaptive_gateway_timestamp is whole seconds and falls as the pages go back in time.
  std::int64_t previous =
      newest["properties"]["adaptive_gateway_timestamp"].get<std::int64_t>() + 1;
  // previous starts one above the newest stamp, so the first record passes. The strict test across
  // both pages means no two records share a second and page 2 continues below page 1.
  for (const auto* page : {&first.body, &second}) {
    for (const auto& record : *page) {
      const auto stamp = record["properties"]["adaptive_gateway_timestamp"].get<std::int64_t>();
      EXPECT_LT(stamp, previous);
      previous = stamp;
    }
  }
  EXPECT_LE(newest["properties"]["adaptive_gateway_timestamp"].get<std::int64_t>(), 1772366400);

  // An empty, zero, negative or non-numeric page is refused, as are a missing token (401) and an
  // unknown device for both history and count (404).
  for (const char* page : {"0", "-2", "x", ""}) {
    EXPECT_EQ(server_->get(base + "?page=" + page, user_).status, 400) << page;
  }
  EXPECT_EQ(server_->get(base + "?page=1", "").status, 401);
  EXPECT_EQ(server_->get("/api/v1/devices_data/unknown?page=1", user_).status, 404);
  EXPECT_EQ(server_->get("/api/v1/devices_data/unknown/count", user_).status, 404);
}

}  // namespace
}  // namespace vk::test
