#pragma once

#include <chrono>
#include <string>

// Where the host's HTTP requests go and how long their time-outs run. The
// product's definitions (backend_target.cpp) are fixed; test programs link
// definitions of their own in their place, so nothing but a test build can
// point a request elsewhere.
namespace vk::service {

// The backend base URL: "http://<backend host>:3100".
std::string backend_base_url();
// The IP-geolocation lookup: "http://<geolocation host>/json/".
std::string geolocation_url();
// The time-out a request gets for the given number of seconds.
std::chrono::milliseconds request_timeout(std::chrono::seconds seconds);

}  // namespace vk::service
