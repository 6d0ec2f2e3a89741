#pragma once

#include <asio/awaitable.hpp>

#include "service/service_result.hpp"

namespace vk::host {

// Where the computer is, from a public IP-geolocation service: its JSON reply unchanged,
// null when the reply is not JSON, or the HTTP client's error text when none arrives.
asio::awaitable<ServiceResult> get_location();

}  // namespace vk::host
