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
  if (auto* problem = std::get_if<std::string>(&read)) {
    return refused(400, *problem);
  }
  const auto& login = std::get<LoginRecord>(read);
  const auto stored = store::find_login(call.db, login.email);
  if (!stored || !verify_password(stored->password_hash, login.password)) {
    return refused(401, "wrong e-mail or password");
  }
  // Told apart only after the password matched, so that they reveal nothing to a guesser.
  if (stored->disabled) {
    return refused(401, "this account is disabled");
  }
  if (!account_usable(false, stored->expiration_time, now_instant())) {
    return refused(401, "this account has expired");
  }
  const auto user = store::find_user(call.db, stored->id);
  if (!user) {
    return refused(401, "wrong e-mail or password");
  }
  const IssuedSession session = issue_session(call.db, stored->id, call.settings.token_ttl_seconds);
  return http::ok(nlohmann::json{{"state", true},
                                 {"message", "signed in"},
                                 {"user_data", *user},
                                 {"token", session.token},
                                 {"refresh_token", session.refresh_token},
                                 {"expired", format_instant(session.expires)}});
}

}  // namespace vk::api
