// The ".env" reader, line by line as the loader reads a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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
      // The environment takes the value up to a NUL; with it, "NAME=value" and the NUL
      // must fit the kernel's limit, for the value read and for values at its edges.
      const std::size_t taken = std::strlen(line.value.c_str());
      const std::size_t room = vk::dotenv::kMaxDefinitionBytes - line.name.size() - 2;
      FUZZ_CHECK(vk::dotenv::can_pass_on(line.name, line.value) == (taken <= room));
      static const std::string filler(vk::dotenv::kMaxDefinitionBytes, 'x');
      FUZZ_CHECK(vk::dotenv::can_pass_on(line.name, std::string_view(filler).substr(0, room)));
      FUZZ_CHECK(!vk::dotenv::can_pass_on(line.name, std::string_view(filler).substr(0, room + 1)));
    }
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return 0;
}
