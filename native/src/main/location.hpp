#pragma once

#include <chrono>

#include <asio/awaitable.hpp>

#include "service/service_result.hpp"

namespace vk::host {

// How long the lookup may take in all, from the send to the body's last byte; a service
// that sends slowly but never stops is given up on then.
inline constexpr std::chrono::seconds kLocationTimeout{30};

// Where the computer is, from a public IP-geolocation service: its JSON reply unchanged,
// null when the reply is not JSON (or not whole by the time-out), or the HTTP client's error
// text when none arrives.
asio::awaitable<ServiceResult> get_location();

}  // namespace vk::host
