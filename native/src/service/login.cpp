#include "service/login.hpp"

#include "service/backend.hpp"

namespace vk::service {

// No token (the sign-in is what yields one), a short time-out, and the reply
// passed on whatever its status: the page reads its state and message.
asio::awaitable<ServiceResult> login_process(const LoginRequest& data) {
  return call_backend({.method = Method::Post,
                       .path = {fixed("/session/login")},
                       .body = write_record(data),
                       .authorization = false,
                       .timeout = std::chrono::seconds(10),
                       .status_test = false});
}

}  // namespace vk::service
