// A message the page posts on the shell's call channel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_depth.hpp"
#include "base/json_reader.hpp"
#include "fuzz_check.hpp"
#include "page_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The channel hands over a C string: nothing after a NUL reaches the reader.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string_view message = text.c_str();
  // The length limit, scaled down to what the fuzzer makes: the first byte sets it, so inputs
  // fall on both sides of it and on its edge.
  const std::size_t limit = size > 0 ? std::size_t{data[0]} * 16 : shell::kMaxMessageBytes;
  const auto read = shell::read_page_message(message, "k3y", limit);
  const bool too_deep = vk::json_nests_deeper_than(message, vk::json_reader::kMaxDepth);
  if (message.size() > limit) {
    // Refused whatever it holds, before the depth or the JSON is looked at.
    FUZZ_CHECK(!read && read.error().text == shell::message_too_long(limit));
    return 0;
  }
  if (read) {
    // Only what nests within the limit reaches a command, which copies and writes it.
    FUZZ_CHECK(!too_deep);
    if (const auto* json = std::get_if<nlohmann::json>(&read.value().arguments)) {
      const nlohmann::json copy = *json;
      (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  } else {
    // The failure goes back to the page as JSON text, under the prefix the page knows.
    const std::string& error = read.error().text;
    FUZZ_CHECK(error.starts_with("malformed call: "));
    FUZZ_CHECK(!too_deep || error == "malformed call: nested more than 512 levels deep");
    (void)nlohmann::json(error).dump();
  }
  return 0;
}
