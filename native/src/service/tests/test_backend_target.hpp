#pragma once

#include <string>

// Test programs link these in place of the product's fixed request targets.
namespace vk::service::testing {

// Empty: the product's base URL.
void point_backend_at(std::string base_url);
void point_geolocation_at(std::string url);
// Every request time-out is multiplied by this (1 by default), so a test sees a
// 60-second time-out pass in a fraction of a second.
void scale_timeouts(double factor);

}  // namespace vk::service::testing
