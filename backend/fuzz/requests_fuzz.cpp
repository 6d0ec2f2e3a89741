// Request heads, targets and the head checks, as any bytes: the head scanner and Beast's parser
// as the server runs them, the raw target's path and query, the numbers read from query values,
// and the Host, length and media-type checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/context.hpp"
#include "http/admission.hpp"
#include "http/framing.hpp"
#include "http/head_parser.hpp"
#include "http/router.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const vk::http::Listener loopback("127.0.0.1", {"tracker.example"});
  static const vk::http::Listener everywhere("::");

  // The input as the bytes of a connection, scanned in two reads as a trickling client would
  // send them, then parsed and checked as the server does.
  vk::http::HeadScanner scanner;
  scanner.scan(input.substr(0, size / 2));
  if (scanner.scan(input) == vk::http::HeadScanner::State::Complete) {
    vk::http::HeadParser parser;
    if (!vk::http::parse_head(parser,
                              input.substr(scanner.skipped(), scanner.end() - scanner.skipped()))) {
      (void)vk::http::check_head(loopback, parser);
      (void)vk::http::check_head(everywhere, parser);
      const auto& target = parser.get().target();
      (void)vk::http::parse_target(std::string_view(target.data(), target.size()));
    }
  }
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
  const vk::http::RequestHead head{lines[0], lines[1], lines[2], lines[3], lines[4]};
  (void)vk::http::refuse_head(loopback, head);
  (void)vk::http::refuse_head(everywhere, head);
  (void)vk::http::host_of(lines[1]);
  return 0;
}
