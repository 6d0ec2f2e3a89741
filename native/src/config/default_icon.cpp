/*
 * Builds the default window icon from a compiled-in table of 32 by 32 RGBA bytes.
 */
#include "application_context.hpp"

namespace vk::config {

shell::Icon default_window_icon() {
  static constexpr std::uint8_t kPixels[] = {
#include "default_icon.inc"
  };
  static_assert(sizeof kPixels == 32 * 32 * 4);
  return {32, 32, std::vector<std::uint8_t>(std::begin(kPixels), std::end(kPixels))};
}

}  // namespace vk::config
