/*
 * Parses a URI into an origin with a lower-case scheme and host and an optional port, and writes
 * it back as text. Credentials, path, query and fragment are dropped. content_origin and
 * is_content_uri compare against the application's own content origin.
 */
#include "shell/origin.hpp"

#include <charconv>

namespace shell {
namespace {

// Lowers ASCII letters only; other bytes pass through unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace

std::optional<Origin> Origin::of(std::string_view uri) {
  const std::size_t colon = uri.find("://");
  // colon == 0 refuses an empty scheme, such as "://host".
  if (colon == std::string_view::npos || colon == 0) {
    return std::nullopt;
  }
  Origin origin;
  origin.scheme = lower(uri.substr(0, colon));
  std::string_view authority = uri.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials are no part of the origin.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  // A colon counts as the port separator only after any ']', so "[::1]" keeps its colons, and
  // "[::1]:80" gives host "[::1]" with port 80.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    const std::string_view port = authority.substr(port_colon + 1);
    // "host:" leaves the port unset. from_chars into 16 bits refuses values over 65535 as well as
    // any trailing character.
    if (!port.empty()) {
      std::uint16_t value = 0;
      const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc() || end != port.data() + port.size()) {
        return std::nullopt;
      }
      origin.port = value;
    }
  }
  if (host.empty()) {
    return std::nullopt;
  }
  origin.host = lower(host);
  return origin;
}

// A port is written only when one was given; no default port is filled in or removed.
std::string Origin::to_string() const {
  std::string text;
  text.append(scheme).append("://").append(host);
  if (port) {
    text.append(":").append(std::to_string(*port));
  }
  return text;
}

Origin content_origin() {
  return Origin{kContentScheme, kContentHost, std::nullopt};
}

bool is_content_uri(std::string_view uri) {
  const auto origin = Origin::of(uri);
  return origin && *origin == content_origin();
}

}  // namespace shell
