// What each backend command sends: method, target, headers and body, as the
// fixture server receives them.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call.hpp"
#include "test_backend_target.hpp"
#include "test_support/fixture_server.hpp"

namespace {

using nlohmann::json;
using vk::service::testing::call;

// One request the fixture server must have received. The body is compared byte for byte with what
// arrived, so an empty string expects a request that carried no body.
struct Sent {
  std::string method;
  std::string target;
  std::string body;  // empty: none
};

// One command call and the requests it must cause, in order. authorization is false only for
// login_process, whose request must go out with no Authorization header even though a token is
// already set.
struct Case {
  std::string command;
  json arguments;
  std::vector<Sent> requests;
  bool authorization = true;
};

// Only four fields are given, but kUserBody writes every other user field as null in one fixed
// order, so the body's shape comes from the record and not from the input.
const json kUser = {{"name", "Ana"}, {"email", "a@x.io"}, {"map", "osm"}, {"password", "pw"}};
const std::string kUserBody =
    R"({"name":"Ana","email":"a@x.io","phone":null,"readonly":null,"administrator":null,)"
    R"("map":"osm","latitude":null,"longitude":null,"zoom":null,"password":"pw",)"
    R"("twelveHourFormat":null,"coordinateFormat":null,"disabled":null,"expirationTime":null,)"
    R"("deviceLimit":null,"userLimit":null,"deviceReadOnly":null,"limitCommands":null,)"
    R"("fixedEmail":null,"poiLayer":null,"attributes":null})";

// The "extra" key is missing from kDeviceBody, so unknown input fields are dropped.
// registrationDate, attributes, middlewares and group_id are not given, so they are written as
// null.
const json kDevice = {{"name", "Truck"},
                      {"uniqueId", "dev-1"},
                      {"status", "online"},
                      {"disabled", false},
                      {"lastUpdate", "2024-05-06T07:08:09Z"},
                      {"phone", ""},
                      {"model", "m"},
                      {"contact", "c"},
                      {"category", "car"},
                      {"extra", "ignored"}};
const std::string kDeviceBody =
    R"({"name":"Truck","uniqueId":"dev-1","status":"online","disabled":false,)"
    R"("lastUpdate":"2024-05-06T07:08:09Z","phone":"","model":"m","contact":"c",)"
    R"("category":"car","registrationDate":null,"attributes":null,"middlewares":null,)"
    R"("group_id":null})";

// The record drops "id", and it writes "name" before "attributes" even though the input object
// keeps its keys sorted.
const json kGroup = {{"attributes", {{"k", "v"}}}, {"name", "Fleet"}, {"id", 9}};
const std::string kGroupBody = R"({"name":"Fleet","attributes":{"k":"v"}})";

// Each path identifier is encoded as a single segment: "4/2" becomes 4%2F2, "../users" becomes
// ..%2Fusers and the two UTF-8 bytes of é become %C3%A9. In a path, exactly "." and ".." become
// %2E and %2E%2E, while "..." stays as it is, and so does ".." in a query. get_list_device_v2
// falls back to page 1 and limit 10 when these are absent or null, and it passes -1 and 0 through
// unchanged. A null search id leaves uniqueId out, and an empty one sends "uniqueId=". Cases for
// the same command must stay next to each other.
std::vector<Case> cases() {
  return {
      {"login_process",
       {{"data", {{"password", "secret"}, {"email", "a@x.io"}}}},
       {{"POST", "/api/v1/session/login", R"({"email":"a@x.io","password":"secret"})"}},
       false},
      {"get_list_middleware", json::object(), {{"GET", "/api/v1/get-middlewares", ""}}},
      {"get_list_user", {{"ignored", 1}}, {{"GET", "/api/v1/users", ""}}},
      {"create_user", {{"data", kUser}}, {{"POST", "/api/v1/users", kUserBody}}},
      {"update_user",
       {{"id", "4/2"}, {"data", kUser}},
       {{"PUT", "/api/v1/users/4%2F2", kUserBody}}},
      {"get_single_user", {{"id", "42"}}, {{"GET", "/api/v1/users?userId=42", ""}}},
      {"delete_user", {{"id", ""}}, {{"DELETE", "/api/v1/users/", ""}}},
      {"change_password",
       {{"data", {{"username", "a@x.io"}, {"old_password", "o"}, {"new_password", "n"}}}},
       {{"PUT", "/api/v1/users",
         R"({"username":"a@x.io","old_password":"o","new_password":"n"})"}}},
      {"get_list_device_v2",
       json::object(),
       {{"GET", "/api/v2/devices?page=1&limit=10", ""}, {"GET", "/api/v2/devices/count", ""}}},
      {"get_list_device_v2",
       {{"page", 3}, {"limit", 25}, {"search", {{"device_unique_id", "86 12&x"}}}},
       {{"GET", "/api/v2/devices?page=3&limit=25&uniqueId=86%2012%26x", ""},
        {"GET", "/api/v2/devices/count?uniqueId=86%2012%26x", ""}}},
      {"get_list_device_v2",
       {{"page", -1}, {"limit", 0}, {"search", {{"device_unique_id", nullptr}}}},
       {{"GET", "/api/v2/devices?page=-1&limit=0", ""}, {"GET", "/api/v2/devices/count", ""}}},
      {"get_list_device_v2",
       {{"page", nullptr}, {"search", {{"device_unique_id", ""}}}},
       {{"GET", "/api/v2/devices?page=1&limit=10&uniqueId=", ""},
        {"GET", "/api/v2/devices/count?uniqueId=", ""}}},
      {"get_list_group", json::object(), {{"GET", "/api/v1/groups", ""}}},
      {"create_group", {{"data", kGroup}}, {{"POST", "/api/v1/groups", kGroupBody}}},
      {"update_group", {{"id", "7"}, {"data", kGroup}}, {{"PUT", "/api/v1/groups/7", kGroupBody}}},
      {"get_single_group", {{"id", "7"}}, {{"GET", "/api/v1/groups?userId=7", ""}}},
      {"delete_group_with_id", {{"id", "../users"}}, {{"DELETE", "/api/v1/groups/..%2Fusers", ""}}},
      {"get_list_group_by_user", {{"id", "\xC3\xA9"}}, {{"GET", "/api/v1/user_group/%C3%A9", ""}}},
      {"get_list_device", json::object(), {{"GET", "/api/v1/devices", ""}}},
      {"get_single_device", {{"id", ".."}}, {{"GET", "/api/v1/devices?uniqueId=..", ""}}},
      {"get_single_device",
       {{"id", "a&b #c"}},
       {{"GET", "/api/v1/devices?uniqueId=a%26b%20%23c", ""}}},
      {"create_device", {{"data", kDevice}}, {{"POST", "/api/v1/devices", kDeviceBody}}},
      {"update_device",
       {{"uniqueId", "other?1"}, {"data", kDevice}},
       {{"PUT", "/api/v1/devices/other%3F1", kDeviceBody}}},
      {"delete_device", {{"id", "x/y"}}, {{"DELETE", "/api/v1/devices/x%2Fy", ""}}},
      {"delete_device", {{"id", ".."}}, {{"DELETE", "/api/v1/devices/%2E%2E", ""}}},
      {"delete_device", {{"id", "."}}, {{"DELETE", "/api/v1/devices/%2E", ""}}},
      {"delete_device", {{"id", "..."}}, {{"DELETE", "/api/v1/devices/...", ""}}},
      {"get_latest_device_data", json::object(), {{"GET", "/api/v1/devices-last-position", ""}}},
      {"get_single_latest_data",
       {{"uniqueId", "dev?1"}, {"page", 3}, {"start", "2024-01-01"}},
       {{"GET", "/api/v1/devices_data/dev%3F1?page=3", ""}}},
      {"get_single_latest_data",
       {{"uniqueId", "d"}, {"page", nullptr}},
       {{"GET", "/api/v1/devices_data/d?page=1", ""}}},
      {"get_count_devices_data",
       {{"uniqueId", "d#1"}},
       {{"GET", "/api/v1/devices_data/d%231/count", ""}}},
  };
}

// The token is stored with an empty email and password, and every request except login's must
// carry it as a bearer header. Every request must also declare JSON content, including GETs with
// no body.
TEST(Commands, EachSendsItsRequestWithTheTokenAndContentType) {
  test_support::FixtureServer server;
  // The backend must point at the fixture before any call, or requests go to the unreachable
  // default and are refused.
  vk::service::testing::point_backend_at(server.base_url());
  ASSERT_TRUE(
      call("set_credentials", {{"data", {{"email", ""}, {"password", ""}, {"token", "tok-123"}}}})
          .ok);
  std::vector<std::string> covered;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.command + " " + c.arguments.dump());
    // Clearing the server before each case means seen holds only this command's requests.
    server.clear();
    const auto answer = call(c.command, c.arguments);
    EXPECT_TRUE(answer.ok) << answer.error();
    const auto seen = server.requests();
    // If the count is wrong, the whole test ends here, so the loop below never indexes past either
    // list.
    ASSERT_EQ(seen.size(), c.requests.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].method, c.requests[i].method);
      EXPECT_EQ(seen[i].target, c.requests[i].target);
      EXPECT_EQ(seen[i].body, c.requests[i].body);
      EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
      if (c.authorization) {
        EXPECT_EQ(seen[i].header("Authorization"), "Bearer tok-123");
      } else {
        // The header must be missing from the request, not merely empty.
        EXPECT_FALSE(seen[i].header("Authorization"));
      }
    }
    // Distinct commands are counted by merging runs of the same name. For example, the four
    // get_list_device_v2 cases add a single entry, which works only because they are adjacent.
    if (covered.empty() || covered.back() != c.command) {
      covered.push_back(c.command);
    }
  }
  // This is the number of distinct commands above. A case for a new command must raise it.
  EXPECT_EQ(covered.size(), 23u);
}

// Here no credentials are set. Every call must fail while binding or checking its arguments,
// before any request is built.
TEST(Commands, BadArgumentsSendNothing) {
  test_support::FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  // The calls are: no data, a device record with only a name, a numeric id where text is expected,
  // a page of 2^31 (one past the int32 maximum) and a group with no attributes.
  const std::vector<std::pair<std::string, json>> calls = {
      {"create_device", json::object()},
      {"create_device", {{"data", {{"name", "x"}}}}},
      {"get_single_user", {{"id", 42}}},
      {"get_single_latest_data", {{"uniqueId", "d"}, {"page", 2147483648LL}}},
      {"create_group", {{"data", {{"name", "x"}}}}},
  };
  // stderr is captured so the test can check that these rejections write nothing.
  testing::internal::CaptureStderr();
  for (const auto& [command, arguments] : calls) {
    EXPECT_FALSE(call(command, arguments).ok) << command << " " << arguments.dump();
  }
  // A call rejected by its arguments writes no trace either.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
