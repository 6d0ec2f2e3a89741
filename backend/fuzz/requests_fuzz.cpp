// Request targets and the head checks, as any bytes: the raw target's path and query, the
// numbers read from query values, and the Host, length and media-type checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/context.hpp"
#include "http/admission.hpp"
#include "http/router.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto target = vk::http::parse_target(input)) {
    for (const auto& [key, value] : target->query) {
      (void)vk::api::parse_id(value);
      (void)vk::api::parse_int32(value);
      (void)target->find(key);
    }
  }
  (void)vk::http::loggable_target(input);

  // The input's lines as header values, in a fixed order.
  std::string_view lines[5] = {};
  std::string_view rest = input;
  for (auto& line : lines) {
    const auto end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  static const vk::http::Listener loopback("127.0.0.1");
  static const vk::http::Listener everywhere("::");
  const vk::http::RequestHead head{lines[0], lines[1], lines[2], lines[3], lines[4]};
  (void)vk::http::refuse_head(loopback, head);
  (void)vk::http::refuse_head(everywhere, head);
  (void)vk::http::host_of(lines[1]);
  return 0;
}
