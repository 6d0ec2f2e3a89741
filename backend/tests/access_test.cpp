/*
 * Checks who may reach which routes on the demo server. The demo's non-administrator is refused
 * every user and group management call with 403, and nothing changes. It does reach the device
 * routes and its own groups. Unknown paths or methods still answer a JSON object with a message.
 */
#include "api_fixture.hpp"

namespace vk::test {
namespace {

using AccessTest = DemoApiTest;

TEST_F(AccessTest, UserAndGroupManagementIsForAdministratorsOnly) {
  struct Case {
    const char* method;
    const char* target;
    nlohmann::json body;
  };
  // Each body is well formed, so a refusal cannot be put down to a malformed request.
  const Case cases[] = {
      {"GET", "/api/v1/users", nullptr},
      {"GET", "/api/v1/users?userId=1", nullptr},
      {"POST", "/api/v1/users", user_body("new@vrelkorden.example", "pass-new-1")},
      {"PUT", "/api/v1/users/1", user_body(kAdminEmail, "")},
      {"DELETE", "/api/v1/users/1", nullptr},
      {"GET", "/api/v1/groups", nullptr},
      {"GET", "/api/v1/groups?userId=1", nullptr},
      {"POST", "/api/v1/groups", {{"name", "x"}, {"attributes", nullptr}}},
      {"PUT", "/api/v1/groups/1", {{"name", "x"}, {"attributes", nullptr}}},
      {"DELETE", "/api/v1/groups/1", nullptr},
      {"GET", "/api/v1/user_group/1", nullptr},
  };
  // These snapshots are taken as the administrator and compared after the loop, showing that no
  // refused request changed users or groups.
  const auto users_before = server_->get("/api/v1/users", admin_).body;
  const auto groups_before = server_->get("/api/v1/groups", admin_).body;
  for (const auto& c : cases) {
    // A null body is sent as an empty one, for the GET and DELETE cases.
    const std::string body = c.body.is_null() ? "" : c.body.dump();
    const auto answer = server_->request(c.method, c.target, user_, body);
    EXPECT_EQ(answer.status, 403) << c.method << " " << c.target;
    EXPECT_TRUE(answer.body["message"].is_string()) << c.target;
  }
  EXPECT_EQ(server_->get("/api/v1/users", admin_).body, users_before);
  EXPECT_EQ(server_->get("/api/v1/groups", admin_).body, groups_before);
}

TEST_F(AccessTest, SignedInUsersReachTheDeviceRoutesAndTheirOwnGroups) {
  const auto list = server_->get("/api/v1/devices", user_);
  ASSERT_EQ(list.status, 200);
  // 30 matches the fixture's --demo-devices 30.
  ASSERT_EQ(list.body.size(), 30u);
  const std::string unique_id = list.body[0]["uniqueId"];
  // Each route that takes a unique ID gets one taken from the list, so that device exists.
  for (const std::string& target :
       {"/api/v1/devices?uniqueId=" + unique_id, std::string("/api/v1/devices-last-position"),
        "/api/v1/devices_data/" + unique_id + "?page=1",
        "/api/v1/devices_data/" + unique_id + "/count", std::string("/api/v1/get-middlewares"),
        std::string("/api/v2/devices?page=1&limit=10"), std::string("/api/v2/devices/count")}) {
    EXPECT_EQ(server_->get(target, user_).status, 200) << target;
  }
  // The demo user is account 2, a member of the first two groups.
  const auto own = server_->get("/api/v1/user_group/2", user_);
  ASSERT_EQ(own.status, 200);
  ASSERT_EQ(own.body.size(), 2u);
  EXPECT_EQ(own.body[0]["name"], "Logistics");
  // The administrator asking about the same account sees the same groups; an account that does not
  // exist answers 404.
  EXPECT_EQ(server_->get("/api/v1/user_group/2", admin_).body, own.body);
  EXPECT_EQ(server_->get("/api/v1/user_group/999", admin_).status, 404);
}

TEST_F(AccessTest, UnknownPathsAndMethodsAnswerJson) {
  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"GET", "/api/v1/nothing", 404},
      {"GET", "/api/v3/devices", 404},
      {"GET", "/", 404},
      {"GET", "/api/v1/devices/count", 405},
      {"POST", "/api/v2/devices", 405},
      {"DELETE", "/api/v1/users", 405},
  };
  for (const auto& c : cases) {
    // Every case sends '{}' with the administrator's token, so its status depends on path and
    // method rather than on access.
    const auto answer = server_->request(c.method, c.target, admin_, "{}");
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
    EXPECT_TRUE(answer.body.is_object() && answer.body["message"].is_string()) << c.target;
  }
}

}  // namespace
}  // namespace vk::test
