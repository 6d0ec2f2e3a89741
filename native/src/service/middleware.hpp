#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "service/records.hpp"
#include "service/service_result.hpp"

// The list of middlewares a device may use.
// Each operation runs in a command task on the runtime's workers; text views stay valid
// until the operation's awaitable has completed.
namespace vk::service {

asio::awaitable<ServiceResult> get_list_middleware();

}  // namespace vk::service
