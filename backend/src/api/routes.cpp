#include "api/routes.hpp"

#include <cstdio>

#include "api/handlers.hpp"
#include "base/ascii.hpp"

namespace vk::api {
namespace {

// "Bearer <token>", the scheme in any letter case; empty when the header holds none.
std::string_view bearer_token(std::string_view header) {
  constexpr std::string_view kScheme = "bearer ";
  if (header.size() <= kScheme.size()) {
    return {};
  }
  if (!ascii::equal_ignoring_case(header.substr(0, kScheme.size()), kScheme)) {
    return {};
  }
  std::string_view token = header.substr(kScheme.size());
  while (!token.empty() && token.front() == ' ') {
    token.remove_prefix(1);
  }
  while (!token.empty() && token.back() == ' ') {
    token.remove_suffix(1);
  }
  return token;
}

}  // namespace

Api::Api(db::Pool& pool, Settings settings, const TimeSource& time)
    : pool_(pool), settings_(settings), time_(time) {
  using enum Access;
  using enum Change;
  const auto v1 = [this](const char* method, const char* path, Access access, Handler handler,
                         Change change = Nothing) {
    router_.add(method, std::string("/api/v1") + path, Route{access, handler, change});
  };
  v1("POST", "/session/login", Public, sign_in);

  v1("GET", "/users", Administrator, get_users);
  v1("POST", "/users", Administrator, create_user, Other);
  v1("PUT", "/users", SignedIn, change_password, OwnPassword);
  v1("PUT", "/users/:id", Administrator, update_user, Other);
  v1("DELETE", "/users/:id", Administrator, delete_user, Other);

  v1("GET", "/groups", Administrator, get_groups);
  v1("POST", "/groups", Administrator, create_group, Other);
  v1("PUT", "/groups/:id", Administrator, update_group, Other);
  v1("DELETE", "/groups/:id", Administrator, delete_group, Other);
  v1("GET", "/user_group/:id", SignedIn, get_groups_of_user);

  v1("GET", "/devices", SignedIn, get_devices);
  v1("POST", "/devices", SignedIn, create_device, Devices);
  v1("PUT", "/devices/:uniqueId", SignedIn, update_device, Devices);
  v1("DELETE", "/devices/:uniqueId", SignedIn, delete_device, Devices);
  v1("GET", "/devices-last-position", SignedIn, get_last_positions);
  v1("GET", "/devices_data/:uniqueId", SignedIn, get_device_data);
  v1("GET", "/devices_data/:uniqueId/count", SignedIn, count_device_data);
  v1("GET", "/get-middlewares", SignedIn, get_middlewares);

  router_.add("GET", "/api/v2/devices", Route{SignedIn, get_device_page});
  router_.add("GET", "/api/v2/devices/count", Route{SignedIn, count_devices});
}

http::Reply Api::handle(const Request& request) {
  const auto target = http::parse_target(request.target);
  if (!target) {
    return shaped(request.target,
                  http::error(400, "the request target holds a malformed percent-encoding"));
  }
  try {
    return dispatch(request, *target);
  } catch (const db::Error& failure) {
    if (failure.is_constraint()) {
      return shaped(request.target, http::error(409, "the change conflicts with stored data"));
    }
    std::fprintf(stderr, "database failure: %s\n", failure.what());
    // Reads go on while the disk is full; a write says why it failed.
    if (failure.is_out_of_room()) {
      return shaped(request.target, http::error(507, "the disk is full"));
    }
    return shaped(request.target,
                  http::error(failure.code() == SQLITE_BUSY ? 503 : 500, "the database failed"));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "request failure: %s\n", failure.what());
    return shaped(request.target, http::error(500, "the service failed"));
  }
}

bool Api::next_piece(http::Pieces& pieces, std::string& out) {
  auto connection = pool_.acquire();
  return pieces.next(*connection, out);
}

http::Reply Api::shaped(std::string_view raw_target, http::Reply refusal) {
  // The path alone decides, so that a malformed query does not hide the route.
  const auto target = http::parse_target(raw_target.substr(0, raw_target.find('?')));
  const std::vector<std::string> sign_in_path = {"api", "v1", "session", "login"};
  if (!target || target->segments != sign_in_path || !refusal.body.contains("message")) {
    return refusal;
  }
  return sign_in_refusal(refusal.status, refusal.body["message"].get<std::string>());
}

http::Reply Api::dispatch(const Request& request, const http::Target& target) {
  const auto match = router_.match(request.method, target.segments);
  if (match.route == nullptr) {
    return match.path_known ? http::error(405, "this method is not allowed here")
                            : http::error(404, "no such resource");
  }
  auto connection = pool_.acquire();
  std::optional<Caller> caller;
  if (match.route->access != Access::Public) {
    const std::string_view token = bearer_token(request.authorization);
    if (token.empty()) {
      return http::error(401, "a bearer token is required");
    }
    caller = check_token(*connection, token, time_.now());
    if (!caller) {
      return http::error(401, "the token is unknown or has expired");
    }
    if (match.route->access == Access::Administrator && !caller->administrator) {
      return http::error(403, "only administrators may do this");
    }
    const Change change = match.route->change;
    if (caller->readonly && change != Change::Nothing && change != Change::OwnPassword) {
      return http::error(403, "this account may only read and change its own password");
    }
    if (caller->device_read_only && change == Change::Devices) {
      return http::error(403, "this account may not create, change or delete devices");
    }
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
  return match.route->handler(call);
}

}  // namespace vk::api
