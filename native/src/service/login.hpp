#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "service/records.hpp"
#include "service/service_result.hpp"

// Sign-in at the backend.
// Each operation runs in a command task on the runtime's workers; text views stay valid
// until the operation's awaitable has completed.
namespace vk::service {

// The backend's sign-in reply, passed through unread.
asio::awaitable<ServiceResult> login_process(const LoginRequest& data);

}  // namespace vk::service
