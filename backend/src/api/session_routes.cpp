#include "api/handlers.hpp"
#include "auth/passwords.hpp"
#include "store/users.hpp"

namespace vk::api {

http::Reply sign_in_refusal(int status, const std::string& message) {
  return http::Reply{status, nlohmann::json{{"state", false},
                                            {"message", message},
                                            {"user_data", nullptr},
                                            {"token", nullptr},
                                            {"refresh_token", nullptr},
                                            {"expired", nullptr}}};
}

namespace {

http::Reply refused(int status, const std::string& message) {
  return sign_in_refusal(status, message);
}

}  // namespace

http::Reply sign_in(Call& call) {
  Body body = read_body(call);
  if (!body.object) {
    return refused(400, body.refusal.body["message"].get<std::string>());
  }
  auto read = read_login(*body.object);
  if (!read) {
    return refused(400, read.error().text);
  }
  const auto& login = read.value();
  auto& backoff = call.sign_in_backoff;
  // Checked before the password, so that guessing on costs the guesser time and no hashing.
  // An admitted attempt counts as a failure until it succeeds.
  if (const auto wait = backoff.admit(login.email, call.peer, call.time.steady_now());
      wait.count() > 0) {
    return refused(
        429, "too many failed sign-ins; try again in " + std::to_string(wait.count()) + " seconds");
  }
  const auto failed = [](const std::string& message) { return refused(401, message); };
  const auto stored = store::find_login(call.db, login.email);
  // An unknown e-mail costs the same verification as a wrong password, so timing does not
  // tell which accounts exist.
  if (!stored) {
    verify_against_nothing(login.password);
    return failed("wrong e-mail or password");
  }
  if (!verify_password(stored->password_hash, login.password)) {
    return failed("wrong e-mail or password");
  }
  // Told apart only after the password matched, so that they reveal nothing to a guesser.
  if (stored->disabled) {
    return failed("this account is disabled");
  }
  const Instant now = call.time.now();
  if (!account_usable(false, stored->expiration_time, now)) {
    return failed("this account has expired");
  }
  const auto user = store::find_user(call.db, stored->id);
  if (!user) {
    return failed("wrong e-mail or password");
  }
  backoff.succeeded(login.email, call.peer);
  const IssuedSession session =
      issue_session(call.db, stored->id, call.settings.token_ttl_seconds, now);
  return http::ok(nlohmann::json{{"state", true},
                                 {"message", "signed in"},
                                 {"user_data", *user},
                                 {"token", session.token},
                                 {"refresh_token", session.refresh_token},
                                 {"expired", format_instant(session.expires)}});
}

}  // namespace vk::api
