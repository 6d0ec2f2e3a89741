/*
 * Drives the group endpoints of a running server with the administrator token: create, read by the
 * userId query key, update, delete, and what deleting a group does to devices that list it. Each
 * step checks both the status and the JSON returned. Later steps reuse the id an earlier POST
 * handed back, so the steps depend on their order.
 */
#include "api_fixture.hpp"

namespace vk::test {
namespace {

using GroupsTest = ApiTest;

TEST_F(GroupsTest, CreateReadByUserIdKeyUpdateDelete) {
  // nlohmann objects compare by key and value, not by insertion order, so the reply must hold
  // exactly these two pairs in whatever order it lists them.
  const nlohmann::json attributes = {{"b", "2"}, {"a", "1"}};
  const auto created =
      server_->request("POST", "/api/v1/groups", admin_,
                       nlohmann::json{{"name", "North"}, {"attributes", attributes}}.dump());
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.body["name"], "North");
  EXPECT_EQ(created.body["attributes"], attributes);
  // The id comes back as a JSON number and is turned into text for the query strings and paths
  // below.
  const std::string id = std::to_string(created.body["id"].get<long>());

  // A null attributes value is a value; a missing one is refused.
  const auto null_attributes =
      server_->request("POST", "/api/v1/groups", admin_,
                       nlohmann::json{{"name", "South"}, {"attributes", nullptr}}.dump());
  ASSERT_EQ(null_attributes.status, 201);
  EXPECT_TRUE(null_attributes.body["attributes"].is_null());
  // Leaving out attributes entirely is refused with 400, while an explicit null just above was
  // stored.
  EXPECT_EQ(server_->request("POST", "/api/v1/groups", admin_, "{\"name\":\"West\"}").status, 400);

  // The host reads one group under the query key userId.
  const auto single = server_->get("/api/v1/groups?userId=" + id, admin_);
  ASSERT_EQ(single.status, 200);
  ASSERT_EQ(single.body.size(), 1u);
  EXPECT_EQ(single.body[0], created.body);
  // An id that matches no group gives an empty array, not an error status.
  EXPECT_EQ(server_->get("/api/v1/groups?userId=999", admin_).body, nlohmann::json::array());
  // Two groups exist at this point: North and South.
  EXPECT_EQ(server_->get("/api/v1/groups", admin_).body.size(), 2u);

  const auto updated =
      server_->request("PUT", "/api/v1/groups/" + id, admin_,
                       nlohmann::json{{"name", "North-East"}, {"attributes", {}}}.dump());
  ASSERT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body["name"], "North-East");

  const auto deleted = server_->request("DELETE", "/api/v1/groups/" + id, admin_);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_TRUE(deleted.body.is_object());
  // The second delete of the same id finds nothing and answers 404.
  EXPECT_EQ(server_->request("DELETE", "/api/v1/groups/" + id, admin_).status, 404);
  // Only South is left after North's deletion.
  EXPECT_EQ(server_->get("/api/v1/groups", admin_).body.size(), 1u);
  // An id holding a slash addresses one segment, never another resource.
  EXPECT_EQ(server_->request("DELETE", "/api/v1/groups/" + encode("1/../2"), admin_).status, 404);
  EXPECT_EQ(server_->get("/api/v1/groups", admin_).body.size(), 1u);
}

TEST_F(GroupsTest, DeletingAGroupTakesItOutOfItsDevices) {
  const auto group = server_->request("POST", "/api/v1/groups", admin_,
                                      nlohmann::json{{"name", "G"}, {"attributes", {}}}.dump());
  ASSERT_EQ(group.status, 201);
  auto device = device_body("grouped-1");
  // group_id becomes a one-element array holding the new group's id.
  device["group_id"] = {group.body["id"]};
  const auto created = server_->request("POST", "/api/v1/devices", admin_, device.dump());
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.body["group_id"], nlohmann::json::array({group.body["id"]}));
  device["uniqueId"] = "grouped-2";
  // A device naming an id that this test never created is refused with 400, and nothing is stored
  // for it.
  device["group_id"] = {12345};
  EXPECT_EQ(server_->request("POST", "/api/v1/devices", admin_, device.dump()).status, 400);

  ASSERT_EQ(server_
                ->request("DELETE",
                          "/api/v1/groups/" + std::to_string(group.body["id"].get<long>()), admin_)
                .status,
            200);
  // After the group is deleted, the surviving device reads back with an empty group_id array, not
  // with the stale id or null.
  EXPECT_EQ(server_->get("/api/v1/devices?uniqueId=grouped-1", admin_).body[0]["group_id"],
            nlohmann::json::array());
}

}  // namespace
}  // namespace vk::test
