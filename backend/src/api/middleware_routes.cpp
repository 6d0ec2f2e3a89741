/*
 * Answers GET with the stored middleware names under one `middlewares` member.
 */
#include "api/handlers.hpp"
#include "store/middlewares.hpp"

namespace vk::api {

// Needs no caller data: `get-middlewares` is registered SignedIn with change Nothing, so any
// signed-in account, read-only ones included, reaches it on a read worker.
http::Reply get_middlewares(Call& call) {
  return http::ok(nlohmann::json{{"middlewares", store::middleware_names(call.db)}});
}

}  // namespace vk::api
