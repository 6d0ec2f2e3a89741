#pragma once
// What every route handler is given, and the small readers the handlers share.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "api/workers.hpp"
#include "auth/backoff.hpp"
#include "auth/sessions.hpp"
#include "db/sqlite.hpp"
#include "http/reply.hpp"
#include "http/router.hpp"
#include "model/records.hpp"
#include "util/time_source.hpp"

namespace vk::api {

struct Settings {
  std::int64_t token_ttl_seconds = 12 * 3600;
};

struct Call {
  const Settings& settings;
  const TimeSource& time;
  db::Connection& db;
  const http::Target& target;
  const std::vector<std::string>& params;  // the ":name" segments of the route, in order
  std::string_view body;
  const Caller* caller;   // nothing on the sign-in route
  std::string_view peer;  // the client's numeric address
  SignInBackoff& sign_in_backoff;
};

enum class Access { Public, SignedIn, Administrator };

// What a route writes, checked against the rights the caller's account lacks.
enum class Change { Nothing, OwnPassword, Devices, Other };

using Handler = http::Reply (*)(Call&);

// What a route that checks a password is given: no leased connection, since it waits (for the
// back-off, for the hash) between its statements, each of which leases one for itself.
struct PasswordCall {
  const Settings& settings;
  const TimeSource& time;
  db::Pool& pool;
  Workers& workers;
  std::string_view body;
  const Caller* caller;  // nothing on the sign-in route
  std::string_view peer;
  SignInBackoff& sign_in_backoff;
};

using PasswordHandler = boost::asio::awaitable<http::Reply> (*)(PasswordCall&);

// A route has a handler, or a password handler when it checks a password.
struct Route {
  Access access;
  Handler handler;
  Change change = Change::Nothing;
  PasswordHandler password_handler = nullptr;
};

// A database id written as decimal digits, from 1 up; nothing for anything else.
std::optional<std::int64_t> parse_id(std::string_view text);

// A whole number in decimal with an optional minus sign, within 32 bits.
std::optional<std::int32_t> parse_int32(std::string_view text);

// The 400 reply to a unique ID in a path or query that no device could have (control
// characters, or bytes that are no UTF-8); nothing for one that may name a device.
std::optional<http::Reply> refuse_unique_id(std::string_view text);

// The body as a JSON object, or the 400 reply that refuses it.
struct Body {
  std::optional<nlohmann::json> object;
  http::Reply refusal;
};
Body read_body(std::string_view body);
inline Body read_body(const Call& call) {
  return read_body(call.body);
}

// The body read as one record, or the 400 reply naming what is wrong with it.
template <typename T>
Expected<T, http::Reply> read_record(const Call& call,
                                     Expected<T> (*reader)(const nlohmann::json&)) {
  Body body = read_body(call);
  if (!body.object) {
    return body.refusal;
  }
  auto read = reader(*body.object);
  if (!read) {
    return http::error(400, read.error().text);
  }
  return std::move(read).value();
}

}  // namespace vk::api
