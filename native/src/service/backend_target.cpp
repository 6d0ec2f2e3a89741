#include "service/backend_target.hpp"

#include "service/services.hpp"

#ifndef VK_GEOLOCATION_HOST
#error "VK_GEOLOCATION_HOST must name the geolocation host"
#endif

// Weak, so that a test program's own definitions take their place at link time.
namespace vk::service {

__attribute__((weak)) std::string backend_base_url() {
  return services::get_base_url();
}

__attribute__((weak)) std::string geolocation_url() {
  return "http://" VK_GEOLOCATION_HOST "/json/";
}

__attribute__((weak)) std::chrono::milliseconds request_timeout(std::chrono::seconds seconds) {
  return seconds;
}

}  // namespace vk::service
