#include "api/handlers.hpp"
#include "auth/passwords.hpp"
#include "base/ascii.hpp"
#include "store/users.hpp"

namespace vk::api {
namespace {

// The user record of a body, or the reply that refuses it.
// An edit form has no password field: on an update a missing or null password counts as the
// empty text, which keeps the stored one.
Expected<UserRecord> read_user_update(const nlohmann::json& body) {
  if (const auto found = body.find("password"); found == body.end() || found->is_null()) {
    nlohmann::json completed = body;
    completed["password"] = "";
    return read_user(completed);
  }
  return read_user(body);
}

Expected<UserRecord, http::Reply> user_from(const Call& call,
                                            Expected<UserRecord> (*reader)(const nlohmann::json&)) {
  auto read = read_record(call, reader);
  if (!read) {
    return read;
  }
  auto user = std::move(read).value();
  if (user.email.empty()) {
    return http::error(400, "field `email` must not be empty");
  }
  return user;
}

std::optional<std::int64_t> id_param(const Call& call) {
  return parse_id(call.params.at(0));
}

// Asked within the change's transaction, after the change: the change is rolled back unless
// someone can still manage the accounts.
bool administrators_remain(const Call& call) {
  return store::count_usable_administrators(call.db, call.time.now()) > 0;
}

// Whether an account as a reply shows it may sign in at `now`.
bool usable(const nlohmann::json& user, Instant now) {
  const auto& expires = user.at("expirationTime");
  return account_usable(
      user.at("disabled") == true,
      expires.is_string() ? std::optional(expires.get<std::string>()) : std::nullopt, now);
}

http::Reply no_administrator_left() {
  return http::error(409, "the service would have no enabled administrator left");
}

}  // namespace

http::Reply get_users(Call& call) {
  const std::string* wanted = call.target.find("userId");
  if (wanted == nullptr) {
    return http::ok(store::list_users(call.db));
  }
  const auto id = parse_id(*wanted);
  if (!id) {
    return http::error(400, "userId must be a user's numeric id");
  }
  nlohmann::json found = nlohmann::json::array();
  if (auto user = store::find_user(call.db, *id)) {
    found.push_back(std::move(*user));
  }
  return http::ok(std::move(found));
}

http::Reply create_user(Call& call) {
  auto read = user_from(call, read_user);
  if (!read) {
    return read.error();
  }
  const auto& user = read.value();
  if (user.password.empty()) {
    return http::error(400, "field `password` must not be empty");
  }
  const auto hash = hash_password(user.password);
  if (!hash) {
    return http::error(500, "the password could not be hashed");
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (store::find_login(call.db, user.email)) {
    return http::error(409, "a user with this e-mail exists already");
  }
  if (const std::int32_t limit = call.caller->user_limit;
      limit > 0 && store::count_users(call.db) >= limit) {
    return http::error(403, "this account may add an account only while there are fewer than " +
                                std::to_string(limit));
  }
  const std::int64_t id = store::insert_user(call.db, user, *hash);
  auto created = store::find_user(call.db, id);
  transaction.commit();
  return http::ok(std::move(*created), 201);
}

http::Reply update_user(Call& call) {
  const auto id = id_param(call);
  if (!id) {
    return http::error(404, "no user has this id");
  }
  auto read = user_from(call, read_user_update);
  if (!read) {
    return read.error();
  }
  const auto& user = read.value();
  std::string hash;
  if (!user.password.empty()) {
    auto made = hash_password(user.password);
    if (!made) {
      return http::error(500, "the password could not be hashed");
    }
    hash = std::move(*made);
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (const auto other = store::find_login(call.db, user.email); other && other->id != *id) {
    return http::error(409, "a user with this e-mail exists already");
  }
  const auto before = store::find_user(call.db, *id);
  if (!before || !store::update_user(call.db, *id, user, hash)) {
    return http::error(404, "no user has this id");
  }
  if (!administrators_remain(call)) {
    return no_administrator_left();
  }
  auto updated = store::find_user(call.db, *id);
  // An account that was or now is disabled or expired loses every session, so that enabling
  // it again or extending its time brings no old session back. A new password ends the
  // account's sessions but for the one making the change.
  const Instant now = call.time.now();
  if (!usable(*before, now) || !usable(*updated, now)) {
    end_sessions(call.db, *id);
  } else if (!hash.empty()) {
    end_other_sessions(call.db, *id, call.caller->token_hash);
  }
  transaction.commit();
  return http::ok(std::move(*updated));
}

http::Reply delete_user(Call& call) {
  const auto id = id_param(call);
  if (!id) {
    return http::error(404, "no user has this id");
  }
  // Keeps an administrator from locking everyone out by deleting the account in use.
  if (*id == call.caller->id) {
    return http::error(409, "the signed-in account cannot delete itself");
  }
  db::Transaction transaction(call.db, db::Transaction::Kind::Write);
  if (!store::delete_user(call.db, *id)) {
    return http::error(404, "no user has this id");
  }
  if (!administrators_remain(call)) {
    return no_administrator_left();
  }
  transaction.commit();
  return http::ok(nlohmann::json{{"message", "user deleted"}, {"id", *id}});
}

boost::asio::awaitable<http::Reply> change_password(PasswordCall& call) {
  Body body = read_body(call.body);
  if (!body.object) {
    co_return body.refusal;
  }
  auto read = read_change_password(*body.object);
  if (!read) {
    co_return http::error(400, read.error().text);
  }
  const auto& change = read.value();
  if (!ascii::equal_ignoring_case(change.username, call.caller->email)) {
    co_return http::error(403, "a password can only be changed for the signed-in account");
  }
  if (change.new_password.empty()) {
    co_return http::error(400, "field `new_password` must not be empty");
  }
  // A token is no licence to guess: wrong old passwords count as failed sign-ins.
  auto admission = co_await call.sign_in_backoff.admit(call.caller->email, call.peer, call.time);
  if (!admission.attempt) {
    co_return http::error(429, admission.crowded
                                   ? "too many password changes at once; try again in 1 seconds"
                                   : "too many wrong passwords; try again in " +
                                         std::to_string(admission.wait.count()) + " seconds");
  }
  bool matched = false;
  std::optional<std::string> hash;
  co_await call.workers.hash([&] {
    auto db = call.pool.acquire();
    const auto stored = store::find_password_hash(*db, call.caller->id);
    matched = stored && verify_password(*stored, change.old_password);
    if (matched) {
      hash = hash_password(change.new_password);
    }
  });
  if (!matched) {
    admission.attempt->failed(call.time.steady_now());
    co_return http::error(400, "the old password is wrong");
  }
  admission.attempt->succeeded();
  if (!hash) {
    co_return http::error(500, "the password could not be hashed");
  }
  co_await call.workers.write([&] {
    auto db = call.pool.acquire();
    db::Transaction transaction(*db, db::Transaction::Kind::Write);
    store::set_password_hash(*db, call.caller->id, *hash);
    end_other_sessions(*db, call.caller->id, call.caller->token_hash);
    transaction.commit();
  });
  co_return http::ok(nlohmann::json{{"message", "password changed"}});
}

}  // namespace vk::api
