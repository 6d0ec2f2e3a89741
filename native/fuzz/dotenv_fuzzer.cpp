// The ".env" reader, line by line as the loader reads a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dotenv/dotenv.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (true) {
    const auto end = text.find('\n');
    const auto line = vk::dotenv::parse_line(text.substr(0, end));
    if (line.kind == vk::dotenv::Line::Kind::Definition) {
      FUZZ_CHECK(!line.name.empty());
      FUZZ_CHECK(line.name.find('=') == std::string_view::npos);
    }
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return 0;
}
