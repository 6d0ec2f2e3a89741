// Asio's executor code, inlined here, trips GCC's null-dereference analysis with paths that
// cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "api/routes.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>

#include "api/handlers.hpp"
#include "base/ascii.hpp"

namespace vk::api {
namespace {

// "Bearer <token>", the scheme in any letter case; empty when the header holds none.
std::string_view bearer_token(std::string_view header) {
  constexpr std::string_view kScheme = "bearer ";
  // Uses `<=` so a header of exactly "Bearer " (seven characters) returns empty before any
  // slicing; "Bearer    " passes here but trims down to empty below, and authorize treats both as
  // a missing token.
  if (header.size() <= kScheme.size()) {
    return {};
  }
  // The scheme matches in any case, so "BEARER abc" and "bearer abc" both give "abc".
  if (!ascii::equal_ignoring_case(header.substr(0, kScheme.size()), kScheme)) {
    return {};
  }
  std::string_view token = header.substr(kScheme.size());
  // Only spaces are trimmed; a tab or other white space stays part of the token.
  while (!token.empty() && token.front() == ' ') {
    token.remove_prefix(1);
  }
  while (!token.empty() && token.back() == ' ') {
    token.remove_suffix(1);
  }
  return token;
}

}  // namespace

// Every route is registered here, once: `v1` adds the "/api/v1" prefix and defaults the change
// kind to Nothing, which marks a route that only reads.
Api::Api(db::Pool& pool, Settings settings, const TimeSource& time)
    : pool_(pool), settings_(settings), time_(time) {
  using enum Access;
  using enum Change;
  const auto v1 = [this](const char* method, const char* path, Access access, Handler handler,
                         Change change = Nothing) {
    router_.add(method, std::string("/api/v1") + path, Route{access, handler, change});
  };
  const auto v1_password = [this](const char* method, const char* path, Access access,
                                  PasswordHandler handler, Change change) {
    // A password route stores a null handler; dispatch uses that null to run only authorization
    // before it hands over to `password_handler`.
    router_.add(method, std::string("/api/v1") + path, Route{access, nullptr, change, handler});
  };
  // Public with change Nothing makes dispatch skip the connection round entirely, so sign-in
  // reaches its handler with no caller.
  v1_password("POST", "/session/login", Public, sign_in, Nothing);

  v1("GET", "/users", Administrator, get_users);
  v1("POST", "/users", Administrator, create_user, Other);
  // OwnPassword is the one change kind besides Nothing that a read-only account may still make.
  v1_password("PUT", "/users", SignedIn, change_password, OwnPassword);
  v1("PUT", "/users/:id", Administrator, update_user, Other);
  v1("DELETE", "/users/:id", Administrator, delete_user, Other);

  v1("GET", "/groups", Administrator, get_groups);
  v1("POST", "/groups", Administrator, create_group, Other);
  v1("PUT", "/groups/:id", Administrator, update_group, Other);
  v1("DELETE", "/groups/:id", Administrator, delete_group, Other);
  v1("GET", "/user_group/:id", SignedIn, get_groups_of_user);

  v1("GET", "/devices", SignedIn, get_devices);
  // The Devices change kind is what lets authorize refuse accounts marked device_read_only on
  // these three routes.
  v1("POST", "/devices", SignedIn, create_device, Devices);
  v1("PUT", "/devices/:uniqueId", SignedIn, update_device, Devices);
  v1("DELETE", "/devices/:uniqueId", SignedIn, delete_device, Devices);
  v1("GET", "/devices-last-position", SignedIn, get_last_positions);
  v1("GET", "/devices_data/:uniqueId", SignedIn, get_device_data);
  v1("GET", "/devices_data/:uniqueId/count", SignedIn, count_device_data);
  v1("GET", "/get-middlewares", SignedIn, get_middlewares);

  // The v2 routes carry their full path, as they bypass the `v1` prefix helper.
  router_.add("GET", "/api/v2/devices", Route{SignedIn, get_device_page});
  router_.add("GET", "/api/v2/devices/count", Route{SignedIn, count_devices});
}

// Thrown errors, including those the workers pass on, are caught here and turned into a reply by
// `failed`, shaped like the route they were meant for.
boost::asio::awaitable<http::Reply> Api::handle(const Request& request, Workers& workers) {
  const auto target = http::parse_target(request.target);
  if (!target) {
    co_return shaped(request.target,
                     http::error(400, "the request target holds a malformed percent-encoding"));
  }
  std::exception_ptr failure;
  try {
    co_return co_await dispatch(request, *target, workers);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failed(request.target, failure);
}

http::Reply Api::handle(const Request& request) {
  // A private loop with a concurrency hint of one, together with InlineWorkers, runs the whole
  // coroutine on this thread; `run` returns once the completion handler has stored the outcome.
  boost::asio::io_context loop(1);
  InlineWorkers workers;
  http::Reply reply;
  std::exception_ptr failure;
  boost::asio::co_spawn(loop, handle(request, workers),
                        [&](std::exception_ptr thrown, http::Reply answered) {
                          failure = thrown;
                          reply = std::move(answered);
                        });
  loop.run();
  // Only an exception that `failed` itself lets through, one not derived from std::exception,
  // arrives here and is rethrown to the caller.
  if (failure) {
    std::rethrow_exception(failure);
  }
  return reply;
}

http::Reply Api::failed(std::string_view raw_target, std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const db::Error& failure) {
    // A constraint breach is answered with 409 and not logged, as it follows from the request's
    // data.
    if (failure.is_constraint()) {
      return shaped(raw_target, http::error(409, "the change conflicts with stored data"));
    }
    std::fprintf(stderr, "database failure: %s\n", failure.what());
    // Reads go on while the disk is full; a write says why it failed.
    if (failure.is_out_of_room()) {
      return shaped(raw_target, http::error(507, "the disk is full"));
    }
    // SQLITE_BUSY, the write lock still held elsewhere, becomes 503 so a client may retry; any
    // other database error is 500.
    return shaped(raw_target,
                  http::error(failure.code() == SQLITE_BUSY ? 503 : 500, "the database failed"));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "request failure: %s\n", failure.what());
    return shaped(raw_target, http::error(500, "the service failed"));
  }
}

bool Api::next_piece(http::Pieces& pieces, std::string& out) {
  // The connection is held only while this one piece is produced and goes back to the pool on
  // return.
  auto connection = pool_.acquire();
  return pieces.next(*connection, out);
}

http::Reply Api::shaped(std::string_view raw_target, http::Reply refusal) {
  // The path alone decides, so that a malformed query does not hide the route.
  const auto target = http::parse_target(raw_target.substr(0, raw_target.find('?')));
  const std::vector<std::string> sign_in_path = {"api", "v1", "session", "login"};
  // A refusal without a "message" member passes unchanged. For example,
  // "/api/v1/session/login?x=%zz" still parses here, so its 400 comes back with the six sign-in
  // members.
  if (!target || target->segments != sign_in_path || !refusal.body.contains("message")) {
    return refusal;
  }
  return sign_in_refusal(refusal.status, refusal.body["message"].get<std::string>());
}

std::optional<http::Reply> Api::authorize(db::Connection& connection, const Request& request,
                                          const Route& route, std::optional<Caller>& caller) const {
  // A Public route needs no token and leaves `caller` empty.
  if (route.access == Access::Public) {
    return std::nullopt;
  }
  // The checks run in a fixed order: missing token 401, unknown or expired token 401,
  // non-administrator on an administrator route 403, read-only account making a change 403, then a
  // device change by a device_read_only account 403.
  const std::string_view token = bearer_token(request.authorization);
  if (token.empty()) {
    return http::error(401, "a bearer token is required");
  }
  caller = check_token(connection, token, time_.now());
  if (!caller) {
    return http::error(401, "the token is unknown or has expired");
  }
  if (route.access == Access::Administrator && !caller->administrator) {
    return http::error(403, "only administrators may do this");
  }
  const Change change = route.change;
  if (caller->readonly && change != Change::Nothing && change != Change::OwnPassword) {
    return http::error(403, "this account may only read and change its own password");
  }
  if (caller->device_read_only && change == Change::Devices) {
    return http::error(403, "this account may not create, change or delete devices");
  }
  return std::nullopt;
}

boost::asio::awaitable<http::Reply> Api::dispatch(const Request& request,
                                                  const http::Target& target, Workers& workers) {
  // `path_known` tells a path that exists under another method (405) from no path at all (404).
  const auto match = router_.match(request.method, target.segments);
  if (match.route == nullptr) {
    co_return match.path_known ? http::error(405, "this method is not allowed here")
                               : http::error(404, "no such resource");
  }
  const Route& route = *match.route;
  std::optional<Caller> caller;
  std::optional<http::Reply> reply;
  // Authorization and the handler share one pooled connection, released when the lambda ends; a
  // plain handler always sets `reply`, so only password routes get past the check below.
  const auto run = [&] {
    auto connection = pool_.acquire();
    reply = authorize(*connection, request, route, caller);
    if (reply || route.handler == nullptr) {
      return;
    }
    Call call{settings_,
              time_,
              *connection,
              target,
              match.params,
              request.body,
              caller ? &*caller : nullptr,
              request.peer,
              sign_in_backoff_};
    reply = route.handler(call);
  };
  // A password route reads the token only; its writes come after its hash.
  const bool reads =
      request.method == "GET" || request.method == "HEAD" || route.password_handler != nullptr;
  // (No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.)
  const bool needs_nothing = route.password_handler != nullptr && route.access == Access::Public;
  // Sign-in needs neither token nor connection, so it runs nothing here and goes straight to its
  // handler.
  if (!needs_nothing && reads) {
    co_await workers.read(run);
  } else if (!needs_nothing) {
    co_await workers.write(run);
  }
  if (reply) {
    co_return std::move(*reply);
  }
  // The password handler gets the pool rather than a connection, so it acquires its own for each
  // step it hands to the workers.
  PasswordCall call{settings_,    time_,           pool_,
                    workers,      request.body,    caller ? &*caller : nullptr,
                    request.peer, sign_in_backoff_};
  co_return co_await route.password_handler(call);
}

}  // namespace vk::api
