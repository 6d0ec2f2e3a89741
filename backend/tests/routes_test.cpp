// Asio's executor code, inlined here, trips GCC's null-dereference analysis with paths that
// cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

// The route table in process: each request goes straight to Api::handle, on a database in a
// fresh folder and with a clock that moves only when told, and its status and body are
// checked against a table.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "api/routes.hpp"
#include "auth/backoff.hpp"
#include "auth/passwords.hpp"
#include "auth/sessions.hpp"
#include "db/schema.hpp"
#include "fixtures.hpp"
#include "model/records.hpp"
#include "store/device_data.hpp"
#include "store/devices.hpp"
#include "store/groups.hpp"
#include "store/users.hpp"
#include "util/instant.hpp"

namespace vk::test {
namespace {

using std::chrono::milliseconds;

// Token lifetime in seconds. It is used both by issue_session in SetUp and by the Api's settings,
// so fixture tokens and signed-in tokens live equally long.
constexpr std::int64_t kTokenTtl = 3600;
// The default peer address. Sign-in back-off counts failures per address, so tests that need
// separate counts pass other addresses.
constexpr const char* kPeer = "192.0.2.7";

// A TimeSource whose wall clock and steady clock move only through advance. Expiry and back-off
// boundaries can thus be hit to the millisecond.
class ManualTime final : public TimeSource {
 public:
  Instant now() const override { return now_; }
  std::chrono::steady_clock::time_point steady_now() const override { return steady_; }

  // Both clocks move by the same amount.
  void advance(milliseconds by) {
    // Example: from {s, 0}, advancing 1999 ms gives nanos 999,000,000 and seconds s+1. Another 1
    // ms gives nanos 1,000,000,000, which carries into s+2 with nanos 0. The carry handles one
    // overflow because nanos stays below a second.
    const std::int64_t nanos = now_.nanos + by.count() % 1000 * 1'000'000;
    now_ = Instant{now_.seconds + by.count() / 1000 + nanos / 1'000'000'000,
                   static_cast<std::int32_t>(nanos % 1'000'000'000)};
    steady_ += by;
  }

 private:
  // Starts at the parsed demo time; the test comments take it as 12:00:00.
  Instant now_ = *parse_instant(kDemoTime);
  // A fixed steady start, so waits measured on it do not depend on when the test runs.
  std::chrono::steady_clock::time_point steady_ =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

// Hashing costs a tenth of a second; each password is hashed once for all tests.
const std::string& hash_of(const std::string& password) {
  // Shared by every test in the process, keyed by the plain password.
  static std::map<std::string, std::string> hashes;
  auto found = hashes.find(password);
  if (found == hashes.end()) {
    // A cached hash is reused, so later fixtures skip the costly hashing.
    found = hashes.emplace(password, hash_password(password).value()).first;
  }
  return found->second;
}

nlohmann::json body_of(const http::Reply& reply) {
  // A reply holds either raw text or a JSON body. Text is parsed with exceptions off, so non-JSON
  // gives a discarded value, which is what is_discarded checks.
  return reply.text ? nlohmann::json::parse(*reply.text, nullptr, false) : reply.body;
}

// The middleware names on offer: the built-in ones and the one a fixture device saved.
nlohmann::json middlewares_on_offer() {
  // Sorted by name. "x-custom" appears only on car/2 in SetUp, which is why it is listed.
  return {{"middlewares",
           {"driver-behaviour", "fuel-monitor", "geofence", "ignition-tracker", "overspeed-alert",
            "temperature-log", "x-custom"}}};
}

nlohmann::json refused_sign_in(const std::string& message) {
  // The six-member shape of every refused sign-in; only the message varies.
  return {{"state", false},   {"message", message},       {"user_data", nullptr},
          {"token", nullptr}, {"refresh_token", nullptr}, {"expired", nullptr}};
}

nlohmann::json message(const std::string& text) {
  return {{"message", text}};
}

// A request of a table; "{admin}" and "{user}" in the authorization stand for the tokens.
struct Step {
  const char* method;
  std::string target;
  std::string authorization;
  std::string body;
  // The expected status. `reply` holds the expected body, or null when the status alone is
  // checked.
  int status;
  nlohmann::json reply;
};

// An administrator (id 1) and a user (id 2) with a token each; the groups North (1, the
// user's) and South (2); "car-1" in North with two history records, and "car/2", which has
// never reported.
class RoutesTest : public ::testing::Test {
 protected:
  // The order fixes the ids the tables expect: migrate first, then the administrator (1) and the
  // user (2), then North (1) and South (2).
  void SetUp() override {
    auto db = pool_.acquire();
    db::migrate(*db);
    const auto account = [&](const char* email, const char* password, bool administrator) {
      // The body goes through read_user as a request body would, so the fixture accounts pass the
      // same checks.
      auto record = read_user(user_body(email, password, administrator)).value();
      return store::insert_user(*db, record, hash_of(password));
    };
    const std::int64_t admin_id = account(kAdminEmail, kAdminPassword, true);
    const std::int64_t user_id = account(kUserEmail, kUserPassword, false);
    const std::int64_t north = store::insert_group(*db, {"North", {{"region", "north"}}});
    store::insert_group(*db, {"South", nlohmann::json::object()});
    // The user belongs to North only, which is why user_group/2 lists North.
    store::add_user_to_group(*db, user_id, north);

    auto reporting = device_body("car-1", "Car one");
    reporting["group_id"] = {north};
    const std::int64_t car = store::insert_device(*db, device(reporting));
    auto silent = device_body("car/2");
    // A middleware name found on no other device.
    silent["middlewares"] = {"x-custom"};
    store::insert_device(*db, device(silent));
    // Two history records for car-1. The second is then made the latest, so latestData and
    // last-position show its properties.
    for (const auto& record : {history(0), history(1)}) {
      store::insert_data_record(*db, car, record);
    }
    store::set_latest_data(*db, car, history(1));

    // Tokens are issued straight in the store, bypassing the sign-in route, so no back-off count
    // is touched.
    admin_ = issue_session(*db, admin_id, kTokenTtl, time_.now()).token;
    user_ = issue_session(*db, user_id, kTokenTtl, time_.now()).token;
  }

  static DeviceRecord device(const nlohmann::json& body) { return read_device(body).value(); }

  // The records of car-1: at 11:50:00 and at 11:55:00.250.
  store::DataRecord history(int index) const {
    const double latitudes[] = {-6.2, -6.21};
    // recv_ms = now − 600,000 + index × 300,250. With now at 12:00:00, index 0 gives 11:50:00 and
    // index 1 gives 11:55:00.250. Only the whole seconds of now are used.
    const std::int64_t recv_ms = time_.now().seconds * 1000 - 600'000 + index * 300'250;
    return store::DataRecord{recv_ms,
                             "car-1 fix " + std::to_string(index + 1),
                             {{"lat", latitudes[index]}, {"speed", 10 * (index + 1)}},
                             {"geofence"},
                             nlohmann::json::object()};
  }

  // Takes the pattern by value and replaces each placeholder at its first occurrence only. A
  // pattern with neither placeholder is returned unchanged.
  std::string authorization(std::string pattern) const {
    for (const auto& [name, token] : {std::pair{"{admin}", &admin_}, std::pair{"{user}", &user_}}) {
      if (const auto at = pattern.find(name); at != std::string::npos) {
        pattern.replace(at, std::string(name).size(), *token);
      }
    }
    return pattern;
  }

  http::Reply send(std::string_view method, const std::string& target,
                   const std::string& authorization_pattern, const std::string& body = "",
                   std::string_view peer = kPeer) {
    const std::string header = authorization(authorization_pattern);
    // The request goes straight to Api::handle; no socket or HTTP parser is involved.
    return api_.handle(api::Request{method, target, header, body, peer});
  }

  void run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      const auto reply = send(step.method, step.target, step.authorization, step.body);
      EXPECT_EQ(reply.status, step.status) << step.method << " " << step.target;
      if (!step.reply.is_null()) {  // null: the status is enough
        EXPECT_EQ(body_of(reply), step.reply) << step.method << " " << step.target;
      }
    }
  }

  // What an administrator reads of every resource.
  nlohmann::json everything() {
    // Five administrator reads, compared before and after a run to prove that refused requests
    // wrote nothing.
    nlohmann::json all;
    for (const char* target : {"/api/v1/users", "/api/v1/groups", "/api/v1/devices",
                               "/api/v1/devices_data/car-1", "/api/v1/get-middlewares"}) {
      all[target] = body_of(send("GET", target, "Bearer {admin}"));
    }
    return all;
  }

  // Members are built in declaration order. The folder must exist before the pool opens its file,
  // and the pool and clock before the Api that takes them.
  TempFolder folder_;
  db::Pool pool_{folder_.file("routes.sqlite3")};
  ManualTime time_;
  api::Api api_{pool_, api::Settings{kTokenTtl}, time_};
  std::string admin_;
  std::string user_;
};

// Ids 1 and 2 follow the insertion order in SetUp.
const nlohmann::json kNorth = {{"id", 1}, {"name", "North"}, {"attributes", {{"region", "north"}}}};
const nlohmann::json kSouth = {
    {"id", 2}, {"name", "South"}, {"attributes", nlohmann::json::object()}};

// The properties of history(1), the record set as latest.
const nlohmann::json kNewestProperties = {{"lat", -6.21}, {"speed", 20}};

// The replies compared here are JSON objects, and nlohmann::json compares objects by key and
// value, so listing order does not matter. recvServerTime is that of history(1).
const nlohmann::json kReportingDevice = {
    {"attributes", {{"plate", "B 1 AA"}}},
    {"category", ""},
    {"contact", ""},
    {"disabled", false},
    {"group_id", {1}},
    {"id", 1},
    {"lastUpdate", "2026-02-01T10:00:00Z"},
    {"latestData", kNewestProperties},
    {"middlewares", {"geofence"}},
    {"model", ""},
    {"name", "Car one"},
    {"phone", "+62 811 000"},
    {"recvServerTime", "2026-03-01T11:55:00.250Z"},
    {"registrationDate", "2026-02-01T10:00:00Z"},
    {"status", ""},
    {"uniqueId", "car-1"},
};

// No latestData and no recvServerTime: the page places no marker for it.
const nlohmann::json kSilentDevice = {
    {"attributes", {{"plate", "B 1 AA"}}},
    {"category", ""},
    {"contact", ""},
    {"disabled", false},
    {"group_id", nlohmann::json::array()},
    {"id", 2},
    {"lastUpdate", "2026-02-01T10:00:00Z"},
    {"middlewares", {"x-custom"}},
    {"model", ""},
    {"name", "Test car"},
    {"phone", "+62 811 000"},
    {"registrationDate", "2026-02-01T10:00:00Z"},
    {"status", ""},
    {"uniqueId", "car/2"},
};

// Newest first: the 11:55:00.250 record precedes the 11:50:00 one.
const nlohmann::json kHistory = {
    {{"attributes", nlohmann::json::object()},
     {"device_unique_id", "car-1"},
     {"middlewares", {"geofence"}},
     {"name", "car-1 fix 2"},
     {"properties", kNewestProperties},
     {"recvServerTime", "2026-03-01T11:55:00.250Z"}},
    {{"attributes", nlohmann::json::object()},
     {"device_unique_id", "car-1"},
     {"middlewares", {"geofence"}},
     {"name", "car-1 fix 1"},
     {"properties", {{"lat", -6.2}, {"speed", 10}}},
     {"recvServerTime", "2026-03-01T11:50:00Z"}},
};

TEST_F(RoutesTest, EachRouteLetsInTheCallersItsAccessNames) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    // The expected statuses without a token, with the user's token and with the administrator's.
    int anonymous;
    int user;
    int admin;
  };
  // Bodies are refused or ids unknown once a caller is let in, so that nothing is written.
  const Case cases[] = {
      {"POST", "/api/v1/session/login", "{}", 400, 400, 400},
      {"GET", "/api/v1/users", "", 401, 403, 200},
      {"GET", "/api/v1/users?userId=1", "", 401, 403, 200},
      {"POST", "/api/v1/users", "{}", 401, 403, 400},
      {"PUT", "/api/v1/users", "{}", 401, 400, 400},
      {"PUT", "/api/v1/users/999", "{}", 401, 403, 400},
      {"DELETE", "/api/v1/users/999", "", 401, 403, 404},
      {"GET", "/api/v1/groups", "", 401, 403, 200},
      {"GET", "/api/v1/groups?userId=1", "", 401, 403, 200},
      {"POST", "/api/v1/groups", "{}", 401, 403, 400},
      {"PUT", "/api/v1/groups/999", "{}", 401, 403, 400},
      {"DELETE", "/api/v1/groups/999", "", 401, 403, 404},
      {"GET", "/api/v1/user_group/2", "", 401, 200, 200},
      {"GET", "/api/v1/user_group/1", "", 401, 403, 200},
      {"GET", "/api/v1/devices", "", 401, 200, 200},
      {"HEAD", "/api/v1/devices", "", 401, 200, 200},
      {"GET", "/api/v1/devices?uniqueId=car-1", "", 401, 200, 200},
      {"POST", "/api/v1/devices", "{}", 401, 400, 400},
      {"PUT", "/api/v1/devices/none", "{}", 401, 400, 400},
      {"DELETE", "/api/v1/devices/none", "", 401, 404, 404},
      {"GET", "/api/v1/devices-last-position", "", 401, 200, 200},
      {"GET", "/api/v1/devices_data/car-1?page=1", "", 401, 200, 200},
      {"GET", "/api/v1/devices_data/car-1/count", "", 401, 200, 200},
      {"GET", "/api/v1/get-middlewares", "", 401, 200, 200},
      {"GET", "/api/v2/devices?page=1&limit=10", "", 401, 200, 200},
      {"GET", "/api/v2/devices/count", "", 401, 200, 200},
      // Routing comes before the token: an unknown path or method is the same for everyone.
      {"GET", "/api/v1/nothing", "", 404, 404, 404},
      {"POST", "/api/v2/devices", "{}", 405, 405, 405},
      {"GET", "/api/v1/devices/a%2", "", 400, 400, 400},
  };
  // The bodies use empty objects and unknown ids, so even admitted requests must change nothing;
  // the final comparison proves it.
  const auto before = everything();
  for (const auto& c : cases) {
    // An empty authorization stands for an anonymous caller.
    for (const auto& [who, status] :
         {std::pair{"", c.anonymous}, std::pair{"Bearer {user}", c.user},
          std::pair{"Bearer {admin}", c.admin}}) {
      const auto reply = send(c.method, c.target, who, c.body);
      EXPECT_EQ(reply.status, status) << c.method << " " << c.target << " by '" << who << "'";
      // Every reply, refusals included, must be JSON.
      EXPECT_FALSE(body_of(reply).is_discarded()) << c.target;
    }
  }
  EXPECT_EQ(everything(), before);
}

TEST_F(RoutesTest, ReadsAndRefusalsAnswerTheirBodies) {
  // 64 characters, a token no session holds.
  const std::string wrong_token = "Bearer " + std::string(64, 'a');
  const nlohmann::json middlewares = middlewares_on_offer();
  const nlohmann::json position = {{"uniqueId", "car-1"},
                                   {"name", "Car one"},
                                   {"latestData", kNewestProperties},
                                   {"recvServerTime", "2026-03-01T11:55:00.250Z"}};
  auto new_device = device_body("new-1");
  // Group 1 exists and group 99 does not; the refusal names the missing one.
  new_device["group_id"] = {1, 99};
  auto unnamed_device = device_body("");
  // The wrong old password is refused before the new one is looked at.
  const std::string change_password = nlohmann::json{
      {"username", kUserEmail},
      {"old_password", "wrong"},
      {"new_password", "x"}}.dump();
  // The user's token, but another account's name.
  const std::string change_for_admin = nlohmann::json{
      {"username", kAdminEmail},
      {"old_password", kAdminPassword},
      {"new_password", "x"}}.dump();
  const std::string group = R"({"name":"G","attributes":{}})";
  const nlohmann::json all_devices = {kReportingDevice, kSilentDevice};
  const auto empty = nlohmann::json::array();

  // Notes on the cases below. v1 device search is an exact match ("car" finds nothing), while v2
  // matches any part ignoring ASCII case, so "CAR-" finds car-1, "Car" counts 2, and %25 counts 0.
  // groups?userId takes a group id, so 2 returns South. A user reading user_group/x gets 403, not
  // 404. Two history records fit on page 1, so page 2 is empty. A v2 limit must be between 1 and
  // 100.
  const std::vector<Step> steps = {
      // The token: the scheme in any letter case, blanks around the token.
      {"GET", "/api/v1/devices", "", "", 401, message("a bearer token is required")},
      {"GET", "/api/v1/devices", "Basic {admin}", "", 401, message("a bearer token is required")},
      {"GET", "/api/v1/devices", "Bearer ", "", 401, message("a bearer token is required")},
      {"GET", "/api/v1/devices", wrong_token, "", 401,
       message("the token is unknown or has expired")},
      {"GET", "/api/v1/devices", "Bearer {user}x", "", 401,
       message("the token is unknown or has expired")},
      {"GET", "/api/v1/devices", "bEaReR   {user}  ", "", 200, all_devices},
      {"GET", "/api/v1/users", "Bearer {user}", "", 403,
       message("only administrators may do this")},
      {"GET", "/api/v1/nothing", "", "", 404, message("no such resource")},
      {"GET", "/api/v1/devices/count", "Bearer {user}", "", 405,
       message("this method is not allowed here")},
      {"GET", "/api/v1/devices?uniqueId=%zz", "Bearer {user}", "", 400,
       message("the request target holds a malformed percent-encoding")},

      {"POST", "/api/v1/session/login", "", "not json", 400,
       refused_sign_in("the request body is not valid JSON")},
      {"POST", "/api/v1/session/login?next=%zz", "", login_body(kUserEmail, kUserPassword), 400,
       refused_sign_in("the request target holds a malformed percent-encoding")},
      {"POST", "/api/v1/session/login", "", R"({"email":"a"})", 400,
       refused_sign_in("missing field `password`")},
      {"POST", "/api/v1/session/login", "", R"({"email":"a","password":1})", 400,
       refused_sign_in("field `password` must be a string")},

      {"GET", "/api/v1/users?userId=999", "Bearer {admin}", "", 200, empty},
      {"GET", "/api/v1/users?userId=1e3", "Bearer {admin}", "", 400,
       message("userId must be a user's numeric id")},
      {"POST", "/api/v1/users", "Bearer {admin}",
       user_body("User@VrelKorden.example", "pass-1").dump(), 409,
       message("a user with this e-mail exists already")},
      {"POST", "/api/v1/users", "Bearer {admin}", user_body("new@vrelkorden.example", "").dump(),
       400, message("field `password` must not be empty")},
      {"PUT", "/api/v1/users/2", "Bearer {admin}", user_body(kAdminEmail, "").dump(), 409,
       message("a user with this e-mail exists already")},
      {"PUT", "/api/v1/users/x", "Bearer {admin}", user_body(kAdminEmail, "").dump(), 404,
       message("no user has this id")},
      {"DELETE", "/api/v1/users/1", "Bearer {admin}", "", 409,
       message("the signed-in account cannot delete itself")},
      {"DELETE", "/api/v1/users/0", "Bearer {admin}", "", 404, message("no user has this id")},
      {"PUT", "/api/v1/users", "Bearer {user}", change_for_admin, 403,
       message("a password can only be changed for the signed-in account")},
      {"PUT", "/api/v1/users", "Bearer {user}", change_password, 400,
       message("the old password is wrong")},

      {"GET", "/api/v1/groups", "Bearer {admin}", "", 200, {kNorth, kSouth}},
      {"GET", "/api/v1/groups?userId=2", "Bearer {admin}", "", 200, {kSouth}},
      {"GET", "/api/v1/groups?userId=3", "Bearer {admin}", "", 200, empty},
      {"GET", "/api/v1/groups?userId=0", "Bearer {admin}", "", 400,
       message("userId must be a group's numeric id")},
      {"POST", "/api/v1/groups", "Bearer {admin}", R"({"name":"G"})", 400,
       message("missing field `attributes`")},
      {"PUT", "/api/v1/groups/x", "Bearer {admin}", group, 404, message("no group has this id")},
      {"PUT", "/api/v1/groups/3", "Bearer {admin}", group, 404, message("no group has this id")},
      {"DELETE", "/api/v1/groups/3", "Bearer {admin}", "", 404, message("no group has this id")},
      {"GET", "/api/v1/user_group/2", "Bearer {user}", "", 200, {kNorth}},
      {"GET", "/api/v1/user_group/1", "Bearer {user}", "", 403,
       message("only administrators can read another user's groups")},
      {"GET", "/api/v1/user_group/x", "Bearer {user}", "", 403,
       message("only administrators can read another user's groups")},
      {"GET", "/api/v1/user_group/1", "Bearer {admin}", "", 200, empty},
      {"GET", "/api/v1/user_group/99", "Bearer {admin}", "", 404, message("no user has this id")},

      {"GET", "/api/v1/devices?uniqueId=car%2F2", "Bearer {user}", "", 200, {kSilentDevice}},
      {"GET", "/api/v1/devices?uniqueId=car/2", "Bearer {user}", "", 200, {kSilentDevice}},
      {"GET", "/api/v1/devices?uniqueId=car", "Bearer {user}", "", 200, empty},
      {"HEAD", "/api/v1/devices?uniqueId=car-1", "Bearer {user}", "", 200, {kReportingDevice}},
      {"POST", "/api/v1/devices", "Bearer {user}", device_body("car-1").dump(), 409,
       message("a device with this unique ID exists already")},
      {"POST", "/api/v1/devices", "Bearer {user}", new_device.dump(), 400,
       message("field `group_id` names the unknown group 99")},
      {"POST", "/api/v1/devices", "Bearer {user}", unnamed_device.dump(), 400,
       message("field `uniqueId` must not be empty")},
      {"PUT", "/api/v1/devices/car-1", "Bearer {user}", device_body("car/2").dump(), 409,
       message("a device with this unique ID exists already")},
      {"PUT", "/api/v1/devices/none", "Bearer {user}", device_body("none").dump(), 404,
       message("no device has this unique ID")},
      {"DELETE", "/api/v1/devices/car", "Bearer {user}", "", 404,
       message("no device has this unique ID")},
      {"GET", "/api/v1/devices-last-position", "Bearer {user}", "", 200, {position}},

      {"GET", "/api/v1/devices_data/car-1", "Bearer {user}", "", 200, kHistory},
      {"GET", "/api/v1/devices_data/car-1?page=1", "Bearer {user}", "", 200, kHistory},
      {"GET", "/api/v1/devices_data/car-1?page=2", "Bearer {user}", "", 200, empty},
      {"GET", "/api/v1/devices_data/car-1?page=0", "Bearer {user}", "", 400,
       message("page must be a whole number from 1 up")},
      {"GET", "/api/v1/devices_data/car%2F2?page=1", "Bearer {user}", "", 200, empty},
      {"GET", "/api/v1/devices_data/nope?page=1", "Bearer {user}", "", 404,
       message("no device has this unique ID")},
      {"GET", "/api/v1/devices_data/car-1/count", "Bearer {user}", "", 200, {{"count", 2}}},
      {"GET", "/api/v1/devices_data/car%2F2/count", "Bearer {user}", "", 200, {{"count", 0}}},
      // Unencoded, the slash makes one segment more: no route has that path.
      {"GET", "/api/v1/devices_data/car/2/count", "Bearer {user}", "", 404,
       message("no such resource")},
      {"GET", "/api/v1/devices_data/nope/count", "Bearer {user}", "", 404,
       message("no device has this unique ID")},
      {"GET", "/api/v1/get-middlewares", "Bearer {user}", "", 200, middlewares},

      {"GET", "/api/v2/devices", "Bearer {user}", "", 200, all_devices},
      {"GET", "/api/v2/devices?page=2&limit=1", "Bearer {user}", "", 200, {kSilentDevice}},
      {"GET", "/api/v2/devices?page=3&limit=1", "Bearer {user}", "", 200, empty},
      {"GET", "/api/v2/devices?uniqueId=%2F", "Bearer {user}", "", 200, {kSilentDevice}},
      {"GET", "/api/v2/devices?uniqueId=CAR-", "Bearer {user}", "", 200, {kReportingDevice}},
      {"GET", "/api/v2/devices?limit=101", "Bearer {user}", "", 400,
       message("limit must be a whole number from 1 to 100")},
      {"GET", "/api/v2/devices?page=-1", "Bearer {user}", "", 400,
       message("page must be a whole number from 1 up")},
      {"GET", "/api/v2/devices/count", "Bearer {user}", "", 200, {{"count", 2}}},
      {"GET", "/api/v2/devices/count?uniqueId=Car", "Bearer {user}", "", 200, {{"count", 2}}},
      {"GET", "/api/v2/devices/count?uniqueId=%25", "Bearer {user}", "", 200, {{"count", 0}}},
  };
  // Every step is a read or a refusal, so the snapshots must match.
  const auto before = everything();
  run(steps);
  // Equal snapshots show that no refused step, 400, 404 or 409 alike, wrote anything.
  EXPECT_EQ(everything(), before);
}

TEST_F(RoutesTest, WritesAnswerWhatTheyWrote) {
  auto renamed = device_body("car/3", "Renamed");
  renamed["middlewares"] = nullptr;  // absent: the stored list stays
  // The expected reply: car/2 with its new name and id, keeping its stored middlewares.
  auto renamed_device = kSilentDevice;
  renamed_device["name"] = "Renamed";
  renamed_device["uniqueId"] = "car/3";
  // The account name in another letter case still matches.
  const std::string change_password = nlohmann::json{
      {"username", "USER@vrelkorden.example"},
      {"old_password", kUserPassword},
      {"new_password",
       "user-test-pass-2"}}.dump();
  // Steps depend on their order. Group 3 is created, renamed with null attributes, and deleted,
  // and a second delete answers 404. car/2 becomes car/3, so its old id finds nothing. Deleting
  // car-1 removes its history. The user's token still works after the password change it made.
  run({
      {"POST",
       "/api/v1/groups",
       "Bearer {admin}",
       R"({"name":"East","attributes":{"k":"v"}})",
       201,
       {{"id", 3}, {"name", "East"}, {"attributes", {{"k", "v"}}}}},
      {"PUT",
       "/api/v1/groups/3",
       "Bearer {admin}",
       R"({"name":"East 2","attributes":null})",
       200,
       {{"id", 3}, {"name", "East 2"}, {"attributes", nullptr}}},
      {"DELETE",
       "/api/v1/groups/3",
       "Bearer {admin}",
       "",
       200,
       {{"message", "group deleted"}, {"id", 3}}},
      {"DELETE", "/api/v1/groups/3", "Bearer {admin}", "", 404, message("no group has this id")},

      {"PUT", "/api/v1/devices/car%2F2", "Bearer {user}", renamed.dump(), 200, renamed_device},
      {"GET", "/api/v1/devices?uniqueId=car%2F2", "Bearer {user}", "", 200,
       nlohmann::json::array()},
      {"DELETE",
       "/api/v1/devices/car%2F3",
       "Bearer {user}",
       "",
       200,
       {{"message", "device deleted"}, {"uniqueId", "car/3"}}},
      {"DELETE",
       "/api/v1/devices/car-1",
       "Bearer {user}",
       "",
       200,
       {{"message", "device deleted"}, {"uniqueId", "car-1"}}},
      // The history went with its device; the names it used stay on offer.
      {"GET", "/api/v1/devices_data/car-1/count", "Bearer {user}", "", 404,
       message("no device has this unique ID")},
      {"GET", "/api/v2/devices/count", "Bearer {user}", "", 200, {{"count", 0}}},
      {"GET", "/api/v1/devices-last-position", "Bearer {user}", "", 200, nlohmann::json::array()},
      {"GET", "/api/v1/get-middlewares", "Bearer {user}", "", 200, middlewares_on_offer()},

      {"PUT", "/api/v1/users", "Bearer {user}", change_password, 200, message("password changed")},
      {"GET", "/api/v1/devices", "Bearer {user}", "", 200, nlohmann::json::array()},
  });
}

nlohmann::json with(nlohmann::json body, const char* key, nlohmann::json value) {
  // Takes the body by value, so each case starts from the same unchanged base.
  body[key] = std::move(value);
  return body;
}

// {"k":"aaa…"}, n bytes as compact JSON.
nlohmann::json attributes_of_size(std::size_t n) {
  // {"k":""} is 8 bytes as compact JSON: two braces, three for "k", one colon, two for "". So n −
  // 8 letters give exactly n bytes; for example, 16385 gives 16377 letters.
  return {{"k", std::string(n - 8, 'a')}};
}

TEST_F(RoutesTest, RecordsPastTheirSizeLimitsOrWithUnreachableIdsAreRefusedAndWriteNothing) {
  const auto text = [](std::size_t n) { return std::string(n, 't'); };
  const auto device = device_body("edge");
  const nlohmann::json group = {{"name", "G"}, {"attributes", nullptr}};
  const auto user = user_body("edge@vrelkorden.example", "edge-pass-1");
  const std::string long_id = "field `uniqueId` must be a text of at most 256 bytes";
  const std::string unclean_id = "field `uniqueId` must be a text without control characters";
  const std::string big_attributes = "field `attributes` must be JSON of at most 16384 bytes";
  struct Case {
    const char* method;
    const char* target;
    nlohmann::json body;
    std::string message;
  };
  // Limits by field: uniqueId and email 256 bytes, texts 1024, attributes 16384 bytes as compact
  // JSON, lists 64 entries. The rejected control characters include NUL, tab, DEL (0x7f) and
  // U+0085 written as the bytes C2 85.
  const Case refused[] = {
      {"POST", "/api/v1/devices", with(device, "uniqueId", text(257)), long_id},
      {"PUT", "/api/v1/devices/car-1", with(device, "uniqueId", text(257)), long_id},
      {"POST", "/api/v1/devices", with(device, "uniqueId", std::string("nul\0x", 5)), unclean_id},
      {"POST", "/api/v1/devices", with(device, "uniqueId", "tab\tid"), unclean_id},
      {"POST", "/api/v1/devices", with(device, "uniqueId", "del\x7f"), unclean_id},
      {"POST", "/api/v1/devices", with(device, "uniqueId", "c1\xc2\x85"), unclean_id},
      {"POST", "/api/v1/devices", with(device, "name", text(1025)),
       "field `name` must be a text of at most 1024 bytes"},
      {"POST", "/api/v1/devices", with(device, "contact", text(1025)),
       "field `contact` must be a text of at most 1024 bytes"},
      {"POST", "/api/v1/devices", with(device, "attributes", attributes_of_size(16385)),
       big_attributes},
      {"PUT", "/api/v1/devices/car-1", with(device, "attributes", attributes_of_size(16385)),
       big_attributes},
      {"POST", "/api/v1/devices", with(device, "middlewares", std::vector<std::string>(65, "m")),
       "field `middlewares` must be a list of at most 64 entries"},
      {"POST", "/api/v1/devices", with(device, "middlewares", {text(1025)}),
       "field `middlewares` must be a list of texts, each of at most 1024 bytes"},
      {"POST", "/api/v1/devices", with(device, "group_id", std::vector<int>(65, 1)),
       "field `group_id` must be a list of at most 64 entries"},
      {"POST", "/api/v1/groups", with(group, "name", text(1025)),
       "field `name` must be a text of at most 1024 bytes"},
      {"POST", "/api/v1/groups", with(group, "attributes", attributes_of_size(16385)),
       big_attributes},
      {"PUT", "/api/v1/groups/1", with(group, "attributes", attributes_of_size(16385)),
       big_attributes},
      {"POST", "/api/v1/users", with(user, "email", text(257)),
       "field `email` must be a text of at most 256 bytes"},
      {"POST", "/api/v1/users", with(user, "email", "two\nlines@vrelkorden.example"),
       "field `email` must be a text without control characters"},
      {"POST", "/api/v1/users", with(user, "map", text(1025)),
       "field `map` must be a text of at most 1024 bytes"},
      {"PUT", "/api/v1/users/2", with(user, "attributes", attributes_of_size(16385)),
       big_attributes},
  };
  // Each case is one byte or one entry past its limit, so nothing may change.
  const auto before = everything();
  for (const auto& c : refused) {
    const auto reply = send(c.method, c.target, "Bearer {admin}", c.body.dump());
    EXPECT_EQ(reply.status, 400) << c.method << " " << c.target << " " << c.message;
    // Each refusal names the first field it found wrong.
    EXPECT_EQ(body_of(reply), message(c.message)) << c.method << " " << c.target;
  }
  EXPECT_EQ(everything(), before);

  // At each limit the record is taken, and read back whole.
  auto widest = with(device, "uniqueId", text(256));
  widest["name"] = text(1024);
  widest["attributes"] = attributes_of_size(16384);
  widest["middlewares"] = std::vector<std::string>(64, text(1024));
  widest["group_id"] = std::vector<int>(64, 1);
  const auto created = send("POST", "/api/v1/devices", "Bearer {admin}", widest.dump());
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(body_of(created)["attributes"], widest["attributes"]);
  // 64 copies of group 1 are accepted but stored once.
  EXPECT_EQ(body_of(created)["group_id"], nlohmann::json::array({1}));
  // Read back by its 256-byte id, the device matches the reply to its creation.
  EXPECT_EQ(body_of(send("GET", "/api/v1/devices?uniqueId=" + text(256), "Bearer {admin}"))[0],
            body_of(created));
  auto wide_group = with(group, "name", text(1024));
  wide_group["attributes"] = attributes_of_size(16384);
  EXPECT_EQ(send("POST", "/api/v1/groups", "Bearer {admin}", wide_group.dump()).status, 201);
  auto wide_user = with(user, "email", text(256));
  wide_user["attributes"] = attributes_of_size(16384);
  EXPECT_EQ(send("POST", "/api/v1/users", "Bearer {admin}", wide_user.dump()).status, 201);
}

TEST_F(RoutesTest, AUniqueIdWithControlCharactersInAPathOrSearchIsRefused) {
  const std::string device = device_body("car-1").dump();
  const nlohmann::json refused = message("a unique ID is UTF-8 text without control characters");
  // %C2%9F encodes the C1 control U+009F, %FF is no valid UTF-8, and %C0%80 is an overlong
  // encoding of NUL that strict UTF-8 refuses. %C3%A9 is é: it is accepted and matches nothing.
  // "CAR" counts both devices because ASCII letters match in either case.
  const std::vector<Step> steps = {
      // A NUL in LIKE's pattern would end it early and match every device.
      {"GET", "/api/v2/devices?page=1&limit=10&uniqueId=%00", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v2/devices/count?uniqueId=car%00", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v1/devices?uniqueId=car-1%0A", "Bearer {user}", "", 400, refused},
      {"PUT", "/api/v1/devices/car-1%00", "Bearer {user}", device, 400, refused},
      {"DELETE", "/api/v1/devices/car%7F", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v1/devices_data/car-1%1B?page=1", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v1/devices_data/%C2%9F/count", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v2/devices/count?uniqueId=%FF", "Bearer {user}", "", 400, refused},
      {"GET", "/api/v2/devices/count?uniqueId=%C0%80", "Bearer {user}", "", 400, refused},
      // Letters beyond ASCII are fine, and only ASCII letters match in either case.
      {"GET", "/api/v2/devices/count?uniqueId=%C3%A9", "Bearer {user}", "", 200, {{"count", 0}}},
      {"GET", "/api/v2/devices/count?uniqueId=CAR", "Bearer {user}", "", 200, {{"count", 2}}},
  };
  run(steps);
}

TEST_F(RoutesTest, AWriteOnAFullDiskAnswers507AndReadsGoOn) {
  const auto before = everything();
  {
    // The one connection the routes use may not grow the file: SQLite's own "disk full".
    auto db = pool_.acquire();
    // page_count holds the file's current size in pages. Capping max_page_count at that number
    // leaves no room to grow.
    auto pages = db->prepare("PRAGMA page_count");
    pages.step();
    db->exec("PRAGMA max_page_count = " + std::to_string(pages.int64(0)));
  }
  auto device = device_body("big-1");
  // Attributes at their 16384-byte limit make the row larger than a 4096-byte page, so the insert
  // needs new pages.
  device["attributes"] = attributes_of_size(16384);
  run({
      {"POST", "/api/v1/devices", "Bearer {admin}", device.dump(), 507,
       message("the disk is full")},
      {"GET", "/api/v2/devices/count", "Bearer {admin}", "", 200, {{"count", 2}}},
  });
  // The refused write left every resource as it was.
  EXPECT_EQ(everything(), before);
}

// Sign-in at a time, what the reply says the token's expiry is, and the last moment the token
// still opens a route: whole seconds, rounded up, so that a token lives its full lifetime.
TEST_F(RoutesTest, ATokenLivesItsWholeLifetimeAndNotAMomentMore) {
  struct Case {
    // The offset from the clock's start, taken as 12:00:00.
    milliseconds signed_in;  // after 12:00:00
    const char* expired;
    milliseconds last_good;
  };
  // Expiry is the sign-in time plus 3600 s, rounded up to a whole second. At +1 ms it is 13:00:01,
  // so the token still works at 3,600,999 ms and fails 1 ms later. At +0 ms it is exactly
  // 13:00:00, and the last good moment is 3,599,999 ms.
  const Case cases[] = {
      {milliseconds(0), "2026-03-01T13:00:00Z", milliseconds(3'599'999)},
      {milliseconds(1), "2026-03-01T13:00:01Z", milliseconds(3'600'999)},
      {milliseconds(999), "2026-03-01T13:00:01Z", milliseconds(3'600'999)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expired);
    // A fresh clock and Api for each case, on the fixture's database, so the cases do not share
    // time.
    ManualTime at;
    at.advance(c.signed_in);
    api::Api api(pool_, api::Settings{kTokenTtl}, at);
    const auto signed_in = api.handle(api::Request{"POST", "/api/v1/session/login", "",
                                                   login_body(kUserEmail, kUserPassword), kPeer});
    ASSERT_EQ(signed_in.status, 200);
    // The reply states the rounded expiry, the same moment the token stops working.
    EXPECT_EQ(signed_in.body["expired"], c.expired);
    const std::string bearer = "Bearer " + signed_in.body["token"].get<std::string>();
    // Moves to the last good moment, counted from the sign-in.
    at.advance(c.last_good - c.signed_in);
    EXPECT_EQ(api.handle(api::Request{"GET", "/api/v2/devices/count", bearer, "", kPeer}).status,
              200);
    at.advance(milliseconds(1));
    const auto late = api.handle(api::Request{"GET", "/api/v2/devices/count", bearer, "", kPeer});
    EXPECT_EQ(late.status, 401);
    EXPECT_EQ(late.body, message("the token is unknown or has expired"));
  }
}

TEST_F(RoutesTest, AnAccountStopsAtItsExpirationTime) {
  auto expiring = user_body("expiring@vrelkorden.example", "pass-exp-1");
  // 19:01 at +07:00 is 12:01Z, one minute after the clock's start.
  expiring["expirationTime"] = "2026-03-01T19:01:00+07:00";  // 12:01:00Z
  ASSERT_EQ(send("POST", "/api/v1/users", "Bearer {admin}", expiring.dump()).status, 201);
  const std::string login = login_body("expiring@vrelkorden.example", "pass-exp-1");

  // 12:00:59.999, one millisecond before the expiration.
  time_.advance(milliseconds(59'999));
  const auto signed_in = send("POST", "/api/v1/session/login", "", login);
  ASSERT_EQ(signed_in.status, 200);
  const std::string bearer = "Bearer " + signed_in.body["token"].get<std::string>();
  EXPECT_EQ(send("GET", "/api/v2/devices/count", bearer).status, 200);

  // Exactly 12:01:00: the account stops at its expiration time, not after it.
  time_.advance(milliseconds(1));
  EXPECT_EQ(send("GET", "/api/v2/devices/count", bearer).status, 401);
  const auto refused = send("POST", "/api/v1/session/login", "", login);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, refused_sign_in("this account has expired"));

  // More time signs in afresh but brings the old token back no more than enabling does.
  expiring["expirationTime"] = "2099-01-01T00:00:00Z";
  expiring["password"] = "";
  ASSERT_EQ(send("PUT", "/api/v1/users/3", "Bearer {admin}", expiring.dump()).status, 200);
  // The token refused at expiry stays refused after the extension.
  EXPECT_EQ(send("GET", "/api/v2/devices/count", bearer).status, 401);
  const auto again = send("POST", "/api/v1/session/login", "", login);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(send("GET", "/api/v2/devices/count", "Bearer " + again.body["token"].get<std::string>())
                .status,
            200);
}

TEST_F(RoutesTest, TheLastAdministratorMayNotExpireNow) {
  struct Case {
    const char* expiration;
    int status;
  };
  // The clock stands at 12:00:00, so "now" and any earlier time are refused. One millisecond later
  // is accepted.
  const Case cases[] = {
      {"2026-03-01T11:00:00Z", 409},
      {"2026-03-01T12:00:00Z", 409},
      {"2026-03-01T12:00:00.001Z", 200},
  };
  for (const auto& c : cases) {
    auto body = user_body(kAdminEmail, "", true);
    body["expirationTime"] = c.expiration;
    // The fixture administrator is the only one, so its expiry must stay in the future.
    const auto reply = send("PUT", "/api/v1/users/1", "Bearer {admin}", body.dump());
    EXPECT_EQ(reply.status, c.status) << c.expiration;
    if (c.status == 409) {
      EXPECT_EQ(reply.body, message("the service would have no enabled administrator left"));
    }
  }
}

// The waits are read on the steady clock: each is tried a millisecond before and at its end.
TEST_F(RoutesTest, FailedSignInsWaitTheirDelayAndASuccessEndsTheCount) {
  const auto sign_in = [&](const char* email, const char* password, std::string_view peer) {
    return send("POST", "/api/v1/session/login", "", login_body(email, password), peer);
  };
  // The fixed count of five wrong passwords, all answered with the plain refusal.
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(sign_in(kUserEmail, "guess", kPeer).body,
              refused_sign_in("wrong e-mail or password"));
  }
  // After those five, even the right password waits a second.
  const auto waiting = sign_in(kUserEmail, kUserPassword, kPeer);
  EXPECT_EQ(waiting.status, 429);
  EXPECT_EQ(waiting.body, refused_sign_in("too many failed sign-ins; try again in 1 seconds"));
  struct Case {
    const char* email;
    const char* peer;
    int status;
  };
  // Counted by account (in any letter case) and by address.
  const Case during_the_wait[] = {
      {"USER@vrelkorden.example", "198.51.100.1", 429},
      {kAdminEmail, kPeer, 429},
      {kAdminEmail, "198.51.100.1", 200},
  };
  // Another letter case from a new address is held by the account's count. The administrator from
  // the same address is held by the address. From another address, it gets in.
  for (const auto& c : during_the_wait) {
    EXPECT_EQ(sign_in(c.email, kAdminPassword, c.peer).status, c.status)
        << c.email << " from " << c.peer;
  }

  // 999 ms into the one-second wait it still holds; at 1000 ms it has ended.
  time_.advance(milliseconds(999));
  EXPECT_EQ(sign_in(kUserEmail, kUserPassword, kPeer).status, 429);
  time_.advance(milliseconds(1));
  // The sixth failure doubles the wait.
  EXPECT_EQ(sign_in(kUserEmail, "guess", kPeer).status, 401);
  // After the sixth failure the wait is 2 seconds.
  EXPECT_EQ(sign_in(kUserEmail, kUserPassword, kPeer).body,
            refused_sign_in("too many failed sign-ins; try again in 2 seconds"));
  // 1999 ms still waits; 2000 ms lets the right password in.
  time_.advance(milliseconds(1999));
  EXPECT_EQ(sign_in(kUserEmail, kUserPassword, kPeer).status, 429);
  time_.advance(milliseconds(1));
  EXPECT_EQ(sign_in(kUserEmail, kUserPassword, kPeer).status, 200);
  // Counted afresh: the next failure is one of the free ones.
  EXPECT_EQ(sign_in(kUserEmail, "guess", kPeer).status, 401);
  EXPECT_EQ(sign_in(kUserEmail, kUserPassword, kPeer).status, 200);
}

// Accounts with stored rights, each with a token: "{reader}" is read-only, "{viewer}" may not
// change devices, "{chief}" is a read-only administrator.
class RightsTest : public RoutesTest {
 protected:
  void SetUp() override {
    RoutesTest::SetUp();
    // Ids 3, 4 and 5 follow the fixture's two accounts. `right` names the stored flag set to true.
    const auto account = [&](const char* email, bool administrator, const char* right) {
      auto body = user_body(email, kUserPassword, administrator);
      body[right] = true;
      auto db = pool_.acquire();
      const auto id = store::insert_user(*db, read_user(body).value(), hash_of(kUserPassword));
      return "Bearer " + issue_session(*db, id, kTokenTtl, time_.now()).token;
    };
    tokens_ = {{"reader", account("reader@vrelkorden.example", false, "readonly")},
               {"viewer", account("viewer@vrelkorden.example", false, "deviceReadOnly")},
               {"chief", account("chief@vrelkorden.example", true, "readonly")}};
  }
  // Whole header values, "Bearer " included. They hold no placeholder, so send passes them on
  // unchanged.
  std::map<std::string, std::string> tokens_;
};

TEST_F(RightsTest, ReadOnlyAccountsReadAndChangeTheirOwnPasswordOnly) {
  const auto read_only = message("this account may only read and change its own password");
  const auto no_devices = message("this account may not create, change or delete devices");
  const auto admins_only = message("only administrators may do this");
  struct Case {
    const char* method;
    std::string target;
    std::string body;
    // A number is the expected status; an object is the expected 403 body.
    nlohmann::json reader, viewer, chief;  // a status, or the refusal's body (403)
  };
  const std::string group = R"({"name":"G","attributes":{}})";
  // Bodies that a caller with every right would have written.
  const Case cases[] = {
      {"POST", "/api/v1/devices", device_body("new-1").dump(), read_only, no_devices, read_only},
      {"PUT", "/api/v1/devices/car-1", device_body("car-1", "Renamed").dump(), read_only,
       no_devices, read_only},
      {"DELETE", "/api/v1/devices/car%2F2", "", read_only, no_devices, read_only},
      {"POST", "/api/v1/groups", group, admins_only, admins_only, read_only},
      {"PUT", "/api/v1/groups/1", group, admins_only, admins_only, read_only},
      {"DELETE", "/api/v1/groups/2", "", admins_only, admins_only, read_only},
      {"POST", "/api/v1/users", user_body("new@vrelkorden.example", "pass-new-1").dump(),
       admins_only, admins_only, read_only},
      {"PUT", "/api/v1/users/2", user_body(kUserEmail, "").dump(), admins_only, admins_only,
       read_only},
      {"DELETE", "/api/v1/users/2", "", admins_only, admins_only, read_only},
      {"GET", "/api/v1/devices", "", 200, 200, 200},
      {"GET", "/api/v1/devices_data/car-1?page=1", "", 200, 200, 200},
      {"GET", "/api/v2/devices/count", "", 200, 200, 200},
      {"GET", "/api/v1/users", "", 403, 403, 200},
  };
  const auto before = everything();
  for (const auto& c : cases) {
    // Pointers, so the case's JSON values are not copied for each caller.
    for (const auto& [who, expected] :
         {std::pair{"reader", &c.reader}, std::pair{"viewer", &c.viewer},
          std::pair{"chief", &c.chief}}) {
      const auto reply = send(c.method, c.target, tokens_[who], c.body);
      const std::string where = std::string(c.method) + " " + c.target + " by " + who;
      if (expected->is_number()) {
        EXPECT_EQ(reply.status, *expected) << where;
      } else {
        EXPECT_EQ(reply.status, 403) << where;
        EXPECT_EQ(body_of(reply), *expected) << where;
      }
    }
  }
  // Every write above was refused, so nothing changed.
  EXPECT_EQ(everything(), before);

  // Each of the three may still change its own password.
  for (const char* who : {"reader", "viewer", "chief"}) {
    const std::string change = nlohmann::json{
        {"username", std::string(who) + "@vrelkorden.example"},
        {"old_password", kUserPassword},
        {"new_password",
         "changed-pass-1"}}.dump();
    EXPECT_EQ(send("PUT", "/api/v1/users", tokens_[who], change).status, 200) << who;
  }
  // A read-only administrator manages nothing, so the only other one must stay as it is.
  auto admin = user_body(kAdminEmail, "", true);
  // The chief is read-only, so a read-only administrator 1 would leave no enabled administrator.
  admin["readonly"] = true;
  EXPECT_EQ(body_of(send("PUT", "/api/v1/users/1", "Bearer {admin}", admin.dump())),
            message("the service would have no enabled administrator left"));
}

// A positive limit holds the service's devices or accounts below it; 0 sets none.
TEST_F(RoutesTest, DeviceAndUserLimitsStopAdditionsAtTheirCount) {
  auto admin = user_body(kAdminEmail, "", true);
  // The limits count the whole service, so with two of each present, one addition is allowed.
  admin["deviceLimit"] = 3;  // two devices are there
  admin["userLimit"] = 3;    // two accounts are there
  ASSERT_EQ(send("PUT", "/api/v1/users/1", "Bearer {admin}", admin.dump()).status, 200);
  // These limits bind only the account that holds them. The user's limit is 0, which means none.
  run({
      {"POST", "/api/v1/users", "Bearer {admin}",
       user_body("third@vrelkorden.example", "pass-3").dump(), 201, nullptr},
      {"POST", "/api/v1/users", "Bearer {admin}",
       user_body("fourth@vrelkorden.example", "pass-4").dump(), 403,
       message("this account may add an account only while there are fewer than 3")},
      {"POST", "/api/v1/devices", "Bearer {admin}", device_body("new-1").dump(), 201, nullptr},
      {"POST", "/api/v1/devices", "Bearer {admin}", device_body("new-2").dump(), 403,
       message("this account may add a device only while there are fewer than 3")},
      // Another account's limit of 0 holds nothing back.
      {"POST", "/api/v1/devices", "Bearer {user}", device_body("new-2").dump(), 201, nullptr},
  });
}

// Sign-ins sent at once, each from its own address, as many as the failures the back-off
// forgives and more: the right password gets in every time, wrong ones get the tries they
// would have had in turn.
TEST_F(RoutesTest, SignInsAtOnceAreCountedByTheirOutcome) {
  // More sign-ins at once than the back-off forgives.
  constexpr int kAtOnce = 12;
  struct Case {
    const char* password;
    const char* network;  // of the addresses: those that signed in are not held by the account
    std::map<int, int> statuses;  // status: how many
  };
  const Case cases[] = {
      {kUserPassword, "198.51.100.", {{200, kAtOnce}}},
      {"guess",
       "203.0.113.",
       {{401, SignInBackoff::kFreeFailures}, {429, kAtOnce - SignInBackoff::kFreeFailures}}},
  };
  for (const auto& c : cases) {
    // Each thread writes only its own slot.
    std::vector<int> statuses(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
      threads.emplace_back([&, i] {
        const std::string peer = std::string(c.network) + std::to_string(i + 1);
        statuses[static_cast<std::size_t>(i)] =
            send("POST", "/api/v1/session/login", "", login_body(kUserEmail, c.password), peer)
                .status;
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    // Counted by status, since the threads finish in no fixed order.
    std::map<int, int> counted;
    for (const int status : statuses) {
      ++counted[status];
    }
    EXPECT_EQ(counted, c.statuses) << c.password;
  }
}

// A stranger's wrong guesses hold the account for new addresses only: one that signed in to
// it before is held by its own count alone.
TEST_F(RoutesTest, AStrangersGuessesDoNotLockTheOwnerOut) {
  const auto sign_in = [&](const char* password, std::string_view peer) {
    return send("POST", "/api/v1/session/login", "", login_body(kAdminEmail, password), peer)
        .status;
  };
  constexpr const char* kOwner = "192.0.2.10";
  constexpr const char* kStranger = "203.0.113.66";
  // The owner signs in first, from an address the account then knows.
  ASSERT_EQ(sign_in(kAdminPassword, kOwner), 200);
  // Eight guesses, each five minutes after the last: every one is answered 401 while the account's
  // count grows.
  for (int attempt = 0; attempt < 8; ++attempt) {
    time_.advance(milliseconds(300'000));  // each guess after its wait
    EXPECT_EQ(sign_in("guess", kStranger), 401);
  }
  // The stranger and an address the account has not seen are both held.
  EXPECT_EQ(sign_in(kAdminPassword, kStranger), 429);
  EXPECT_EQ(sign_in(kAdminPassword, "198.51.100.200"), 429);
  // The owner's address is held only by its own count, which is empty.
  EXPECT_EQ(sign_in(kAdminPassword, kOwner), 200);
  // Its success ends the account's count: any address may try again.
  EXPECT_EQ(sign_in(kAdminPassword, "198.51.100.200"), 200);
}

// A token buys no more tries at the password than the sign-in gives: wrong old passwords
// count as failed sign-ins of the account.
TEST_F(RoutesTest, WrongOldPasswordsBackOffAsFailedSignInsDo) {
  const auto change = [](const char* old_password) {
    return nlohmann::json{{"username", kUserEmail},
                          {"old_password", old_password},
                          {"new_password", "user-test-pass-2"}}
        .dump();
  };
  std::vector<Step> steps;
  // kFreeFailures wrong old passwords, each a plain 400.
  for (int attempt = 0; attempt < SignInBackoff::kFreeFailures; ++attempt) {
    steps.push_back({"PUT", "/api/v1/users", "Bearer {user}", change("guess"), 400,
                     message("the old password is wrong")});
  }
  // The next change waits a second, even with the right old password.
  steps.push_back({"PUT", "/api/v1/users", "Bearer {user}", change(kUserPassword), 429,
                   message("too many wrong passwords; try again in 1 seconds")});
  run(steps);
  // A sign-in from a new address is held too, so the wrong old passwords counted against the
  // account.
  EXPECT_EQ(send("POST", "/api/v1/session/login", "", login_body(kUserEmail, kUserPassword),
                 "198.51.100.9")
                .body,
            refused_sign_in("too many failed sign-ins; try again in 1 seconds"));
  // After the one-second wait, the right old password is accepted.
  time_.advance(milliseconds(1000));
  run({{"PUT", "/api/v1/users", "Bearer {user}", change(kUserPassword), 200,
        message("password changed")}});
}

// Whatever the database does, the sign-in answers its six members.
TEST_F(RoutesTest, ADatabaseFailureKeepsTheSignInsShape) {
  struct Case {
    const char* name;
    bool lock_held;  // else the connection may not write
    int status;
  };
  const Case cases[] = {
      {"another writer holds the lock", true, 503},
      {"the database cannot be written", false, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The one idle connection, which the sign-in takes next: it waits no time for a lock.
      auto lease = pool_.acquire();
      // No busy wait, so a held lock fails at once. query_only is off in the lock case and on
      // otherwise. The lease returns the connection to the pool at the end of the block.
      sqlite3_busy_timeout(lease->handle(), 0);
      lease->exec(c.lock_held ? "PRAGMA query_only = 0" : "PRAGMA query_only = 1");
    }
    // A connection outside the pool. BEGIN IMMEDIATE takes the write lock, so the sign-in's write
    // meets a busy database and answers 503.
    auto writer = db::Connection::open(pool_.path());
    if (c.lock_held) {
      writer->exec("BEGIN IMMEDIATE");
    }
    // A fresh address, so the back-off plays no part.
    const auto reply = send("POST", "/api/v1/session/login", "",
                            login_body(kUserEmail, kUserPassword), "198.51.100.1");
    EXPECT_EQ(reply.status, c.status);
    // Both failures keep the six-member sign-in shape, with one message.
    EXPECT_EQ(reply.body, refused_sign_in("the database failed"));
  }
}

TEST(Shaped, ARefusalBeforeRoutingTakesTheShapeOfItsRoute) {
  struct Case {
    const char* target;
    nlohmann::json body;
  };
  // The login path gets the sign-in shape with or without a query, even a malformed one. A
  // trailing slash or any other path gets the plain message.
  const Case cases[] = {
      {"/api/v1/session/login", refused_sign_in("too large")},
      {"/api/v1/session/login?next=1", refused_sign_in("too large")},
      {"/api/v1/session/login?next=%zz", refused_sign_in("too large")},
      {"/api/v1/session/login/", message("too large")},
      {"/api/v1/users", message("too large")},
      {"/api/v1/session/%zz", message("too large")},
  };
  for (const auto& c : cases) {
    // Shapes an error made before routing, using only the target to choose its shape.
    const auto reply = api::Api::shaped(c.target, http::error(413, "too large"));
    EXPECT_EQ(reply.status, 413) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
}

}  // namespace
}  // namespace vk::test
