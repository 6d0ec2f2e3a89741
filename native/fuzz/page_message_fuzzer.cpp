// A message the page posts on the shell's call channel.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "page_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The channel hands over a C string: nothing after a NUL reaches the reader.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto read = shell::read_page_message(text.c_str(), "k3y");
  if (read) {
    if (const auto* json = std::get_if<nlohmann::json>(&read.value().arguments)) {
      (void)json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  } else {
    // The failure goes back to the page as JSON text, under the prefix the page knows.
    const std::string& error = read.error().text;
    FUZZ_CHECK(error.starts_with("malformed call: "));
    (void)nlohmann::json(error).dump();
  }
  return 0;
}
