/*
 * Exercises the users endpoints of a running server through the ApiTest fixture, which supplies
 * the server, the administrator's token admin_ and the user_body builder. Each test sends HTTP
 * requests with admin_ or with tokens from sign_in, then checks statuses and JSON bodies. It also
 * checks whether a later sign_in with a given password still works, which is how password changes
 * are observed without reading the stored hash. The tests cover hiding passwords and hashes,
 * refused bodies that leave the table unchanged, keeping at least one enabled administrator, and
 * ending other sessions when a password changes or an account is disabled. One test stops the
 * server and searches the raw database files for secrets.
 */
#include <fstream>
#include <sstream>

#include "api_fixture.hpp"

namespace vk::test {
namespace {

using UsersTest = ApiTest;

// Ids arrive as JSON numbers; get<long> throws if one is not, and the decimal text builds both
// "/users/<id>" paths and "userId=" queries.
std::string id_of(const nlohmann::json& user) {
  return std::to_string(user["id"].get<long>());
}

TEST_F(UsersTest, CreateReadListUpdateDeleteWithoutEverShowingThePassword) {
  const auto created = server_->request("POST", "/api/v1/users", admin_,
                                        user_body("a@vrelkorden.example", "pass-a-1").dump());
  // 201, not 200, marks a creation; the later updates answer 200.
  ASSERT_EQ(created.status, 201);
  const std::string id = id_of(created.body);
  EXPECT_EQ(created.body["email"], "a@vrelkorden.example");
  EXPECT_EQ(created.body["attributes"], (nlohmann::json{{"role", "tester"}}));
  EXPECT_EQ(created.body["expirationTime"], "2099-01-01T00:00:00Z");
  // The 21 record fields and the id.
  EXPECT_EQ(created.body.size(), 22u);
  // The password key is present but always empty, so clients that read it never see the stored
  // value.
  EXPECT_EQ(created.body["password"], "");

  const auto single = server_->get("/api/v1/users?userId=" + id, admin_);
  ASSERT_EQ(single.status, 200);
  ASSERT_TRUE(single.body.is_array());
  ASSERT_EQ(single.body.size(), 1u);
  EXPECT_EQ(single.body[0], created.body);
  // An unknown userId gives an empty array, not a 404.
  EXPECT_EQ(server_->get("/api/v1/users?userId=9999", admin_).body, nlohmann::json::array());

  const auto list = server_->get("/api/v1/users", admin_);
  // Two records: the fixture's administrator, who is id 1 in the later tests, and the one just
  // created.
  ASSERT_EQ(list.body.size(), 2u);
  for (const auto& user : list.body) {
    EXPECT_EQ(user["password"], "");
    // Searching the whole dump catches a hash leaked under any field, not just "password".
    EXPECT_EQ(user.dump().find("argon2"), std::string::npos);
  }

  // The edit form sends no password and leaves disabled and expirationTime out: all three stay.
  auto edit = user_body("a2@vrelkorden.example", "");
  edit["name"] = "Renamed";
  // A null here counts as absent, so disabled stays false and expirationTime stays 2099 rather
  // than being cleared.
  edit["disabled"] = nullptr;
  edit["expirationTime"] = nullptr;
  const auto updated = server_->request("PUT", "/api/v1/users/" + id, admin_, edit.dump());
  ASSERT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body["name"], "Renamed");
  EXPECT_EQ(updated.body["email"], "a2@vrelkorden.example");
  EXPECT_EQ(updated.body["expirationTime"], "2099-01-01T00:00:00Z");
  EXPECT_EQ(updated.body["disabled"], false);
  // The e-mail changed but the empty password left the stored hash in place, so the old password
  // signs in under the new e-mail.
  EXPECT_FALSE(server_->sign_in("a2@vrelkorden.example", "pass-a-1").empty());
  // So does an edit whose password is missing or null.
  for (const bool missing : {true, false}) {
    auto without = edit;
    if (missing) {
      without.erase("password");
    } else {
      without["password"] = nullptr;
    }
    ASSERT_EQ(server_->request("PUT", "/api/v1/users/" + id, admin_, without.dump()).status, 200);
    EXPECT_FALSE(server_->sign_in("a2@vrelkorden.example", "pass-a-1").empty());
  }

  // A non-empty password replaces the stored one.
  edit["password"] = "pass-a-2";
  ASSERT_EQ(server_->request("PUT", "/api/v1/users/" + id, admin_, edit.dump()).status, 200);
  // The old password must now fail, proving the hash was replaced rather than a second one added.
  EXPECT_TRUE(server_->sign_in("a2@vrelkorden.example", "pass-a-1").empty());
  EXPECT_FALSE(server_->sign_in("a2@vrelkorden.example", "pass-a-2").empty());

  const auto deleted = server_->request("DELETE", "/api/v1/users/" + id, admin_);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_TRUE(deleted.body.is_object());
  // A second delete finds nothing and answers 404, as does an update of the deleted id.
  EXPECT_EQ(server_->request("DELETE", "/api/v1/users/" + id, admin_).status, 404);
  EXPECT_EQ(server_->request("PUT", "/api/v1/users/" + id, admin_, edit.dump()).status, 404);
  EXPECT_TRUE(server_->sign_in("a2@vrelkorden.example", "pass-a-2").empty());
}

TEST_F(UsersTest, RefusedBodiesWriteNothing) {
  auto taken = user_body("Admin@vrelkorden.example", "pass-x-1");
  auto no_password = user_body("b@vrelkorden.example", "");
  auto float_zoom = user_body("c@vrelkorden.example", "pass-x-1");
  float_zoom["zoom"] = 2.5;
  auto huge_zoom = user_body("c@vrelkorden.example", "pass-x-1");
  huge_zoom["zoom"] = 3000000000LL;
  auto number_attribute = user_body("c@vrelkorden.example", "pass-x-1");
  number_attribute["attributes"] = {{"role", 1}};
  auto bad_time = user_body("c@vrelkorden.example", "pass-x-1");
  bad_time["expirationTime"] = "2027-01-01T00:00:00";
  auto no_map = user_body("c@vrelkorden.example", "pass-x-1");
  no_map.erase("map");
  auto no_email = user_body("", "pass-x-1");
  struct Case {
    std::string body;
    int status;
  };
  // Only the e-mail already held by an account gives 409. The others give 400: a fractional zoom,
  // a zoom past 2147483647, a numeric attribute, a time without offset, no map, an empty e-mail,
  // cut-off JSON, and a body that is not an object.
  const Case cases[] = {
      {taken.dump(), 409},     {no_password.dump(), 400},      {float_zoom.dump(), 400},
      {huge_zoom.dump(), 400}, {number_attribute.dump(), 400}, {bad_time.dump(), 400},
      {no_map.dump(), 400},    {no_email.dump(), 400},         {"{\"name\":", 400},
      {"\"a text\"", 400},
  };
  for (const auto& c : cases) {
    const auto answer = server_->request("POST", "/api/v1/users", admin_, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    // Every refusal carries a text message, whatever the cause.
    EXPECT_TRUE(answer.body["message"].is_string()) << c.body;
  }
  // Still only the administrator: no refused body wrote a row.
  EXPECT_EQ(server_->get("/api/v1/users", admin_).body.size(), 1u);

  // An update onto another account's e-mail is a conflict and changes nothing.
  const auto other = server_->request("POST", "/api/v1/users", admin_,
                                      user_body("d@vrelkorden.example", "pass-d-1").dump());
  ASSERT_EQ(other.status, 201);
  // Moving this account onto the administrator's e-mail conflicts, and the check below shows its
  // e-mail unchanged.
  EXPECT_EQ(server_
                ->request("PUT", "/api/v1/users/" + id_of(other.body), admin_,
                          user_body(kAdminEmail, "").dump())
                .status,
            409);
  EXPECT_EQ(server_->get("/api/v1/users?userId=" + id_of(other.body), admin_).body[0]["email"],
            "d@vrelkorden.example");
}

TEST_F(UsersTest, TheDatabaseHoldsArgon2idHashesAndNoPasswordOrTokenInClear) {
  ASSERT_EQ(server_
                ->request("POST", "/api/v1/users", admin_,
                          user_body("f@vrelkorden.example", "pass-stored-1").dump())
                .status,
            201);
  const auto token = server_->sign_in("f@vrelkorden.example", "pass-stored-1");
  ASSERT_FALSE(token.empty());
  // The server is stopped first. Both the main file and its "-wal" file are read, since recent
  // writes can still sit in the write-ahead log; a missing file adds no bytes.
  ASSERT_EQ(server_->stop(), 0);
  std::string bytes;
  for (const std::string suffix : {"", "-wal"}) {
    std::ifstream file(db_path() + suffix, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    bytes += content.str();
  }
  ASSERT_FALSE(bytes.empty());
  // The argon2id marker proves the hashes are in the bytes searched, so the absence checks below
  // are not vacuous.
  EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
  // Sign-in tokens, admin_ included, must not be stored as given either.
  for (const std::string& secret :
       {std::string("pass-stored-1"), std::string(kAdminPassword), token, admin_}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret is stored in clear";
  }
}

TEST_F(UsersTest, AnAdministratorCannotDeleteTheAccountInUse) {
  // Id 1 is the account admin_ belongs to; refusing its deletion keeps the signed-in
  // administrator's own record.
  EXPECT_EQ(server_->request("DELETE", "/api/v1/users/1", admin_).status, 409);
  EXPECT_FALSE(server_->sign_in(kAdminEmail, kAdminPassword).empty());
}

TEST_F(UsersTest, PasswordChangesOnlyForTheSignedInAccountWithTheRightOldPassword) {
  ASSERT_EQ(server_
                ->request("POST", "/api/v1/users", admin_,
                          user_body("e@vrelkorden.example", "pass-e-1").dump())
                .status,
            201);
  const auto token = server_->sign_in("e@vrelkorden.example", "pass-e-1");
  ASSERT_FALSE(token.empty());
  const auto change = [&](const std::string& username, const std::string& old_password,
                          const std::string& new_password) {
    return server_
        ->request("PUT", "/api/v1/users", token,
                  nlohmann::json{{"username", username},
                                 {"old_password", old_password},
                                 {"new_password", new_password}}
                      .dump())
        .status;
  };
  // Wrong old password gives 400, another account's name 403, an empty new password 400, and
  // missing fields 400; the sign-ins below show none of them changed anything.
  EXPECT_EQ(change("e@vrelkorden.example", "wrong-old", "pass-e-2"), 400);
  EXPECT_EQ(change(kAdminEmail, kAdminPassword, "taken-over-1"), 403);
  EXPECT_EQ(change("e@vrelkorden.example", "pass-e-1", ""), 400);
  EXPECT_EQ(server_->request("PUT", "/api/v1/users", token, "{\"username\":\"e\"}").status, 400);
  EXPECT_FALSE(server_->sign_in(kAdminEmail, kAdminPassword).empty());
  EXPECT_FALSE(server_->sign_in("e@vrelkorden.example", "pass-e-1").empty());

  // The username matches regardless of letter case, so "E@" changes the account created as "e@".
  EXPECT_EQ(change("E@vrelkorden.example", "pass-e-1", "pass-e-2"), 200);
  EXPECT_TRUE(server_->sign_in("e@vrelkorden.example", "pass-e-1").empty());
  EXPECT_FALSE(server_->sign_in("e@vrelkorden.example", "pass-e-2").empty());
  // The session that changed the password goes on.
  EXPECT_EQ(server_->get("/api/v1/devices", token).status, 200);
}

TEST_F(UsersTest, NoChangeMayLeaveTheServiceWithoutAnEnabledAdministrator) {
  // Builds the administrator's own record as an administrator, then overrides one key to attempt a
  // demotion, a disabling or a past expiry.
  const auto self = [](const char* key, nlohmann::json value) {
    auto body = user_body(kAdminEmail, "");
    body["administrator"] = true;
    body[key] = std::move(value);
    return body;
  };
  // The only administrator can neither demote, disable nor expire themselves.
  for (const auto& body : {self("administrator", false), self("disabled", true),
                           self("expirationTime", "2020-01-01T00:00:00Z")}) {
    const auto answer = server_->request("PUT", "/api/v1/users/1", admin_, body.dump());
    EXPECT_EQ(answer.status, 409) << body.dump();
    EXPECT_TRUE(answer.body["message"].is_string());
  }
  const auto kept = server_->get("/api/v1/users?userId=1", admin_).body[0];
  EXPECT_EQ(kept["administrator"], true);
  EXPECT_EQ(kept["disabled"], false);
  // The administrator's expiry is null, so the refused 2020 expiry left nothing behind.
  EXPECT_TRUE(kept["expirationTime"].is_null());
  EXPECT_FALSE(server_->sign_in(kAdminEmail, kAdminPassword).empty());

  // With a second administrator the first may step down, but the second then may not.
  const auto second =
      server_->request("POST", "/api/v1/users", admin_,
                       user_body("second@vrelkorden.example", "pass-2nd-1", true).dump());
  ASSERT_EQ(second.status, 201);
  const std::string second_id = id_of(second.body);
  const auto second_token = server_->sign_in("second@vrelkorden.example", "pass-2nd-1");
  ASSERT_FALSE(second_token.empty());
  // Demoting the first administrator is allowed only because the second is still an enabled
  // administrator.
  EXPECT_EQ(server_->request("PUT", "/api/v1/users/1", admin_, self("administrator", false).dump())
                .status,
            200);
  auto demote_second = user_body("second@vrelkorden.example", "", false);
  // The second is now the sole administrator, so it cannot demote itself, even with its own token.
  EXPECT_EQ(
      server_->request("PUT", "/api/v1/users/" + second_id, second_token, demote_second.dump())
          .status,
      409);
  EXPECT_EQ(
      server_->get("/api/v1/users?userId=" + second_id, second_token).body[0]["administrator"],
      true);
}

TEST_F(UsersTest, ANewPasswordOrDisablingEndsTheAccountsOtherSessions) {
  ASSERT_EQ(server_
                ->request("POST", "/api/v1/users", admin_,
                          user_body("s@vrelkorden.example", "pass-s-1").dump())
                .status,
            201);
  const auto changing = server_->sign_in("s@vrelkorden.example", "pass-s-1");
  const auto elsewhere = server_->sign_in("s@vrelkorden.example", "pass-s-1");
  const auto admin_elsewhere = server_->sign_in(kAdminEmail, kAdminPassword);
  ASSERT_FALSE(changing.empty() || elsewhere.empty() || admin_elsewhere.empty());
  const auto change = nlohmann::json{{"username", "s@vrelkorden.example"},
                                     {"old_password", "pass-s-1"},
                                     {"new_password", "pass-s-2"}};
  ASSERT_EQ(server_->request("PUT", "/api/v1/users", changing, change.dump()).status, 200);
  EXPECT_EQ(server_->get("/api/v1/devices", changing).status, 200);
  // The other session of the same account ends, while the changing session and the administrator's
  // extra session go on.
  EXPECT_EQ(server_->get("/api/v1/devices", elsewhere).status, 401);
  EXPECT_EQ(server_->get("/api/v1/devices", admin_elsewhere).status, 200);

  // An administrator's reset ends them all; an edit that keeps the password ends none.
  const auto again = server_->sign_in("s@vrelkorden.example", "pass-s-2");
  const auto users = server_->get("/api/v1/users", admin_).body;
  // Takes the second listed record as the new account, relying on the administrator being listed
  // first.
  const std::string id = id_of(users[1]);
  ASSERT_EQ(server_
                ->request("PUT", "/api/v1/users/" + id, admin_,
                          user_body("s@vrelkorden.example", "").dump())
                .status,
            200);
  // An edit with an empty password keeps the hash, so sessions survive.
  EXPECT_EQ(server_->get("/api/v1/devices", again).status, 200);
  ASSERT_EQ(server_
                ->request("PUT", "/api/v1/users/" + id, admin_,
                          user_body("s@vrelkorden.example", "pass-s-3").dump())
                .status,
            200);
  // The reset ended both the session that changed the password and the one signed in after it; the
  // administrator's session is untouched.
  for (const auto& token : {changing, again}) {
    EXPECT_EQ(server_->get("/api/v1/devices", token).status, 401);
  }
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).status, 200);
  const auto before_disabling = server_->sign_in("s@vrelkorden.example", "pass-s-3");
  ASSERT_FALSE(before_disabling.empty());

  // Disabling ends them too, so enabling the account again brings none back.
  for (const bool disabled : {true, false}) {
    auto body = user_body("s@vrelkorden.example", "");
    body["disabled"] = disabled;
    ASSERT_EQ(server_->request("PUT", "/api/v1/users/" + id, admin_, body.dump()).status, 200);
  }
  EXPECT_EQ(server_->get("/api/v1/devices", before_disabling).status, 401);
  EXPECT_FALSE(server_->sign_in("s@vrelkorden.example", "pass-s-3").empty());
}

}  // namespace
}  // namespace vk::test
