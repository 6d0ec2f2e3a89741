#pragma once
// The whole API as one call: a request in, its reply out, with no socket in between. It
// routes, checks the bearer token and the caller's rights, and runs the handler on a pooled
// connection, each step on the workers that suit it; the server only carries requests and
// replies.
#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "api/context.hpp"
#include "api/workers.hpp"
#include "db/sqlite.hpp"
#include "http/reply.hpp"
#include "http/router.hpp"
#include "util/time_source.hpp"

namespace vk::api {

// One request as it came: the target undecoded, the body whole.
struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view authorization;  // the header's value; empty when it was not sent
  std::string_view body;
  std::string_view peer;  // the client's numeric address
};

class Api {
 public:
  Api(db::Pool& pool, Settings settings, const TimeSource& time = system_time());

  // Reads run on `workers.read`, writes on `workers.write`, password checks on `workers.hash`
  // with the back-off's wait on the caller's executor in between.
  boost::asio::awaitable<http::Reply> handle(const Request& request, Workers& workers);
  // The same run to its end on this thread, all work in place (for callers in process).
  http::Reply handle(const Request& request);
  // Appends the next piece of a reply sent in pieces, on a pooled connection of its own;
  // false once it is complete. Throws db::Error when the database fails part-way.
  bool next_piece(http::Pieces& pieces, std::string& out);

  // A refusal made before the request reached a route, in the shape of the route it was
  // meant for: the sign-in's six members there, the plain message elsewhere.
  static http::Reply shaped(std::string_view raw_target, http::Reply refusal);

 private:
  boost::asio::awaitable<http::Reply> dispatch(const Request& request, const http::Target& target,
                                               Workers& workers);
  // The reply to what a route threw.
  static http::Reply failed(std::string_view raw_target, std::exception_ptr failure);
  // The refusal of a caller that may not call the route, or nothing; `caller` is set for a
  // route that needs a token.
  std::optional<http::Reply> authorize(db::Connection& connection, const Request& request,
                                       const Route& route, std::optional<Caller>& caller) const;

  db::Pool& pool_;
  Settings settings_;
  const TimeSource& time_;
  http::Router<Route> router_;
  SignInBackoff sign_in_backoff_;
};

}  // namespace vk::api
