#include "application_context.hpp"

namespace vk::config {

nlohmann::json plugin_settings() {
  // Endpoint and key are build settings; the other plugins run with their defaults.
  nlohmann::json updater = {
      {"active", true},
      {"dialog", true},
      {"endpoints", nlohmann::json::array({VK_UPDATE_ENDPOINT})},
      {"pubkey", VK_UPDATE_PUBKEY},
      {"windows", {{"installMode", "passive"}}},
  };
  return {{"updater", std::move(updater)}};
}

}  // namespace vk::config
