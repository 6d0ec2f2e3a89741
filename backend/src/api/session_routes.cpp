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

boost::asio::awaitable<http::Reply> sign_in(PasswordCall& call) {
  Body body = read_body(call.body);
  if (!body.object) {
    co_return refused(400, body.refusal.body["message"].get<std::string>());
  }
  auto read = read_login(*body.object);
  if (!read) {
    co_return refused(400, read.error().text);
  }
  const auto& login = read.value();
  // Checked before the password, so that guessing on costs the guesser time and no hashing.
  auto admission = co_await call.sign_in_backoff.admit(login.email, call.peer, call.time);
  if (!admission.attempt) {
    co_return refused(429, admission.crowded
                               ? "too many sign-ins at once; try again in 1 seconds"
                               : "too many failed sign-ins; try again in " +
                                     std::to_string(admission.wait.count()) + " seconds");
  }
  auto& attempt = *admission.attempt;
  std::optional<store::StoredLogin> stored;
  std::optional<nlohmann::json> user;
  bool matched = false;
  co_await call.workers.hash([&] {
    auto db = call.pool.acquire();
    stored = store::find_login(*db, login.email);
    // An unknown e-mail costs the same verification as a wrong password, so timing does not
    // tell which accounts exist.
    if (!stored) {
      verify_against_nothing(login.password);
      return;
    }
    matched = verify_password(stored->password_hash, login.password);
    if (matched) {
      user = store::find_user(*db, stored->id);
    }
  });
  if (!matched) {
    attempt.failed(call.time.steady_now());
    co_return refused(401, "wrong e-mail or password");
  }
  // Told apart only after the password matched, so that they reveal nothing to a guesser;
  // the right password of an account that may not sign in is no failure and no success.
  if (stored->disabled) {
    co_return refused(401, "this account is disabled");
  }
  const Instant now = call.time.now();
  if (!account_usable(false, stored->expiration_time, now)) {
    co_return refused(401, "this account has expired");
  }
  if (!user) {
    co_return refused(401, "wrong e-mail or password");
  }
  attempt.succeeded();
  IssuedSession session;
  co_await call.workers.write([&] {
    auto db = call.pool.acquire();
    session = issue_session(*db, stored->id, call.settings.token_ttl_seconds, now);
  });
  co_return http::ok(nlohmann::json{{"state", true},
                                    {"message", "signed in"},
                                    {"user_data", *user},
                                    {"token", session.token},
                                    {"refresh_token", session.refresh_token},
                                    {"expired", format_instant(session.expires)}});
}

}  // namespace vk::api
