// A message the page posts on the shell's call channel.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../shell/gtk/page_message.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The channel hands over a C string: nothing after a NUL reaches the reader.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto message = shell::gtk::read_page_message(text.c_str(), "k3y");
  if (message) {
    if (const auto* json = std::get_if<nlohmann::json>(&message->arguments)) {
      (void)json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return 0;
}
