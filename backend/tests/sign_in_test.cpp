#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "api_fixture.hpp"

namespace vk::test {
namespace {

const char* kLogin = "/api/v1/session/login";

void expect_refused_shape(const Answer& answer) {
  ASSERT_TRUE(answer.body.is_object());
  EXPECT_EQ(answer.body["state"], false);
  EXPECT_TRUE(answer.body["message"].is_string());
  for (const char* key : {"user_data", "token", "refresh_token", "expired"}) {
    EXPECT_TRUE(answer.body.contains(key)) << key;
  }
}

using SignInTest = ApiTest;

TEST_F(SignInTest, RightCredentialsGiveTokensExpiryAndTheAccountWithoutItsPassword) {
  // E-mail letter case does not matter.
  const auto answer =
      server_->request("POST", kLogin, "", login_body("Admin@VrelKorden.example", kAdminPassword));
  ASSERT_EQ(answer.status, 200);
  const auto& body = answer.body;
  EXPECT_EQ(body["state"], true);
  EXPECT_TRUE(body["message"].is_string());
  EXPECT_EQ(body["token"].get<std::string>().size(), 64u);
  EXPECT_EQ(body["refresh_token"].get<std::string>().size(), 64u);
  EXPECT_NE(body["token"], body["refresh_token"]);
  EXPECT_NE(body["token"], admin_);
  EXPECT_EQ(body["user_data"]["email"], kAdminEmail);
  EXPECT_EQ(body["user_data"]["administrator"], true);
  EXPECT_EQ(body["user_data"]["password"], "");
  EXPECT_EQ(body["user_data"].dump().find("argon2"), std::string::npos);
  const std::string expired = body["expired"];
  EXPECT_EQ(expired.back(), 'Z');
  EXPECT_GT(expired, "2026-01-01T00:00:00Z");
  EXPECT_NE(answer.content_type.find("application/json"), std::string::npos);
}

TEST_F(SignInTest, WrongCredentialsAndBadBodiesAreRefusedWithTheSameShape) {
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {login_body(kAdminEmail, "not-the-password"), 401},
      {login_body("nobody@vrelkorden.example", kAdminPassword), 401},
      {login_body(kAdminEmail, ""), 401},
      {"not json", 400},
      {"[\"a\",\"b\"]", 400},
      {nlohmann::json{{"email", kAdminEmail}}.dump(), 400},
      {nlohmann::json{{"email", kAdminEmail}, {"password", 12345}}.dump(), 400},
  };
  for (const auto& c : cases) {
    const auto answer = server_->request("POST", kLogin, "", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    expect_refused_shape(answer);
  }
}

TEST_F(SignInTest, DisabledAndExpiredAccountsCannotSignInAndLoseTheirTokens) {
  auto disabled = user_body("disabled@vrelkorden.example", "pass-disabled-1");
  auto expired = user_body("expired@vrelkorden.example", "pass-expired-1");
  expired["expirationTime"] = "2020-01-01T00:00:00+07:00";
  auto later = user_body("later@vrelkorden.example", "pass-later-1");
  for (const auto* body : {&disabled, &expired, &later}) {
    ASSERT_EQ(server_->request("POST", "/api/v1/users", admin_, body->dump()).status, 201);
  }
  const auto later_token = server_->sign_in("later@vrelkorden.example", "pass-later-1");
  ASSERT_FALSE(later_token.empty());

  // Disable two accounts after creation; the one still signed in loses its token at once.
  disabled["disabled"] = true;
  later["disabled"] = true;
  const auto users = server_->get("/api/v1/users", admin_).body;
  for (const auto& user : users) {
    const auto* body = user["email"] == "disabled@vrelkorden.example" ? &disabled
                       : user["email"] == "later@vrelkorden.example"  ? &later
                                                                      : nullptr;
    if (body != nullptr) {
      const auto id = std::to_string(user["id"].get<int>());
      ASSERT_EQ(server_->request("PUT", "/api/v1/users/" + id, admin_, body->dump()).status, 200);
    }
  }
  for (const auto& [email, password] :
       {std::pair{"disabled@vrelkorden.example", "pass-disabled-1"},
        std::pair{"expired@vrelkorden.example", "pass-expired-1"}}) {
    const auto answer = server_->request("POST", kLogin, "", login_body(email, password));
    EXPECT_EQ(answer.status, 401) << email;
    expect_refused_shape(answer);
  }
  EXPECT_EQ(server_->get("/api/v1/devices", later_token).status, 401);
}

TEST_F(SignInTest, MissingWrongAndForeignTokensAreRefusedWithJson) {
  const std::string wrong(64, 'a');
  for (const std::string& token : {std::string(), wrong, std::string("short"), admin_ + "x"}) {
    const auto answer = server_->get("/api/v1/devices", token);
    EXPECT_EQ(answer.status, 401) << token.size();
    EXPECT_TRUE(answer.body["message"].is_string());
  }
  // A refresh token is no access token.
  const auto signed_in =
      server_->request("POST", kLogin, "", login_body(kAdminEmail, kAdminPassword)).body;
  EXPECT_EQ(server_->get("/api/v1/devices", signed_in["refresh_token"]).status, 401);
  EXPECT_EQ(server_->get("/api/v1/devices", signed_in["token"]).status, 200);
}

TEST_F(SignInTest, AnUnknownEmailTakesAsLongAsAWrongPassword) {
  const auto timed = [&](const std::string& email) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(server_->request("POST", kLogin, "", login_body(email, "not-the-password")).status,
              401);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
  };
  std::vector<double> unknown;
  std::vector<double> known;
  for (int round = 0; round < 5; ++round) {
    unknown.push_back(timed("nobody" + std::to_string(round) + "@vrelkorden.example"));
    known.push_back(timed(kAdminEmail));
    // A success ends the count of failures, so that no try here is slowed down on purpose.
    ASSERT_FALSE(server_->sign_in(kAdminEmail, kAdminPassword).empty());
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::cout << "sign-in refusal median: unknown e-mail " << median(unknown) << " ms, known "
            << median(known) << " ms\n";
  // Without the verification an unknown e-mail was refused about fifty times as fast.
  EXPECT_GT(median(unknown), median(known) / 4);
}

TEST_F(SignInTest, RepeatedFailuresBackOffUntilTheWaitIsOverAndASuccessEndsThem) {
  std::vector<int> statuses;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const auto answer = server_->request(
        "POST", kLogin, "", login_body(kAdminEmail, "guess-" + std::to_string(attempt)));
    statuses.push_back(answer.status);
    expect_refused_shape(answer);
  }
  // Five wrong tries cost nothing more; the burst after them waits. A try after the fifth is
  // only weighed once its wait is over, and each one doubles the wait, so on the slowest
  // machine a few of them at most are.
  EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + 5, 401), 5);
  EXPECT_GE(std::count(statuses.begin() + 5, statuses.end(), 429), 30);
  const auto right = server_->request("POST", kLogin, "", login_body(kAdminEmail, kAdminPassword));
  EXPECT_EQ(right.status, 429);
  expect_refused_shape(right);
  EXPECT_NE(right.body["message"].get<std::string>().find("try again"), std::string::npos);
  // Another account from the same address waits too: the address is counted as well.
  EXPECT_EQ(
      server_->request("POST", kLogin, "", login_body("other@vrelkorden.example", "x")).status,
      429);

  // Once the wait is over the right password signs in, and the count starts afresh.
  // Tries refused with 429 are not counted, so asking again does not make the wait longer.
  Answer later;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(6);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later = server_->request("POST", kLogin, "", login_body(kAdminEmail, kAdminPassword));
  } while (later.status == 429 && std::chrono::steady_clock::now() < give_up);
  EXPECT_EQ(later.status, 200);
  EXPECT_EQ(server_->request("POST", kLogin, "", login_body(kAdminEmail, "wrong-again")).status,
            401);
}

class ShortTokenTest : public ApiTest {
 protected:
  std::vector<std::string> extra_args() const override { return {"--token-ttl", "1"}; }
};

TEST_F(ShortTokenTest, AnExpiredTokenIsRefused) {
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).status, 200);
  sleep(3);
  const auto answer = server_->get("/api/v1/devices", admin_);
  EXPECT_EQ(answer.status, 401);
  EXPECT_TRUE(answer.body["message"].is_string());
}

TEST_F(SignInTest, TheLogHasOneLinePerRequestAndNoSecretsOrQueryValues) {
  server_->get("/api/v1/devices?uniqueId=secret-query-value", admin_);
  server_->request("POST", "/api/v1/users", admin_,
                   user_body("logged@vrelkorden.example", "body-password-1").dump());
  // A line is written once its answer has gone out: stop the server to have them all.
  EXPECT_EQ(server_->stop(), 0);
  const std::string log = server_->output();
  for (const std::string& secret :
       {admin_, std::string(kAdminPassword), std::string("body-password-1"),
        std::string("secret-query-value")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
  }
  EXPECT_NE(log.find("GET /api/v1/devices?uniqueId 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/v1/users 201 "), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/v1/session/login 200 "), std::string::npos) << log;
}

}  // namespace
}  // namespace vk::test
