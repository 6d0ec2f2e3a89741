#pragma once

#include <string>

// Test programs link these in place of the product's fixed request targets. Until a
// test points them elsewhere, both lead to a loopback address and port that nothing in
// a test run listens on, so a request that reaches them is refused at once instead of
// meeting whatever backend runs on this machine or waiting on a public name.
namespace vk::service::testing {

inline constexpr const char* kUnreachableBase = "http://127.0.0.254:1";

// Empty: back to the unreachable default.
void point_backend_at(std::string base_url);
void point_geolocation_at(std::string url);
// Every request time-out is multiplied by this (1 by default), so a test sees a
// 60-second time-out pass in a fraction of a second.
void scale_timeouts(double factor);

}  // namespace vk::service::testing
