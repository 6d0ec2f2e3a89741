#pragma once
// The whole API: one entry point from the HTTP server, which routes, checks the bearer token
// and the caller's rights, and runs the handler on a pooled connection.
#include <string>
#include <string_view>

#include "api/context.hpp"
#include "db/sqlite.hpp"
#include "http/reply.hpp"
#include "http/router.hpp"

namespace vk::api {

class Api {
 public:
  Api(db::Pool& pool, Settings settings);

  // `peer` is the client's numeric address.
  http::Reply handle(std::string_view method, std::string_view raw_target,
                     std::string_view authorization, const std::string& body,
                     std::string_view peer);

  // A refusal made before the request reached a route, in the shape of the route it was
  // meant for: the sign-in's six members there, the plain message elsewhere.
  static http::Reply shaped(std::string_view raw_target, http::Reply refusal);

 private:
  http::Reply dispatch(std::string_view method, const http::Target& target,
                       std::string_view authorization, const std::string& body,
                       std::string_view peer);

  db::Pool& pool_;
  Settings settings_;
  http::Router<Route> router_;
  SignInBackoff sign_in_backoff_;
};

}  // namespace vk::api
