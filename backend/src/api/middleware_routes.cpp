#include "api/handlers.hpp"
#include "store/devices.hpp"

namespace vk::api {

http::Reply get_middlewares(Call& call) {
  return http::ok(nlohmann::json{{"middlewares", store::middleware_names(call.db)}});
}

}  // namespace vk::api
