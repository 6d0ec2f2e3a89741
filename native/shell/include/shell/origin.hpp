#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The origin of a page address: scheme, host and port, compared exactly.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;

  // None for an address without "scheme://host".
  static std::optional<Origin> of(std::string_view uri);
  std::string to_string() const;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The scheme and host under which the shell serves the application's own content.
inline constexpr const char* kContentScheme = "app";
inline constexpr const char* kContentHost = "localhost";

Origin content_origin();
bool is_content_uri(std::string_view uri);

}  // namespace shell
