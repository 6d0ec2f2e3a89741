/*
 * Decides from a request's head alone whether to refuse it. The checks run in a fixed order, so
 * the first failure picks the status: 405 for the method, 400 for a missing Host, 421 for a
 * foreign Host, 411 for a missing length, 400 or 413 for a bad length, and 415 for the media type.
 * host_of turns both the listen address and the Host values into lowercase hosts without a port,
 * so they compare as plain strings.
 */
#include "http/admission.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "base/ascii.hpp"
#include "http/framing.hpp"

namespace vk::http {
namespace {

// Either family fits in the 16-byte buffer.
bool is_ip_literal(const std::string& host) {
  std::array<unsigned char, 16> bytes{};
  return inet_pton(AF_INET, host.c_str(), bytes.data()) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1;
}

}  // namespace

std::string host_of(std::string_view header) {
  header = trim_blanks(header);
  if (!header.empty() && header.front() == '[') {
    const auto close = header.find(']');
    // "[::1]:8080" becomes "::1". Without ']', everything after '[' is kept.
    return ascii::lowered(header.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  // One colon separates the port; more than one is an IPv6 literal without brackets.
  const auto colon = header.find(':');
  // "Example.org:8080" becomes "example.org". "::1" keeps its colons.
  if (colon != std::string_view::npos && header.find(':', colon + 1) == std::string_view::npos) {
    header = header.substr(0, colon);
  }
  return ascii::lowered(header);
}

Listener::Listener(std::string address, const std::vector<std::string>& names)
    : address_(host_of(address)) {
  for (const auto& name : names) {
    if (auto host = host_of(name); !host.empty()) {
      names_.push_back(std::move(host));
    }
  }
  // An empty listen address also counts as every interface.
  wildcard_ = address_.empty() || address_ == "0.0.0.0" || address_ == "::";
  loopback_ = address_ == "localhost" || address_ == "::1" || address_.rfind("127.", 0) == 0;
}

bool Listener::named_by(std::string_view host_header) const {
  const std::string host = host_of(host_header);
  if (host.empty()) {
    return false;
  }
  return host == address_ || (loopback_ && host == "localhost") ||
         (wildcard_ && is_ip_literal(host)) ||
         std::find(names_.begin(), names_.end(), host) != names_.end();
}

std::optional<Reply> refuse_head(const Listener& listener, const RequestHead& head) {
  const auto& method = head.method;
  if (method != "GET" && method != "HEAD" && method != "POST" && method != "PUT" &&
      method != "DELETE") {
    return error(405, "this method is not allowed here");
  }
  if (!head.host) {
    return error(400, "the request needs a Host header");
  }
  if (!listener.named_by(*head.host)) {
    return error(421, "this service does not answer for the host the request names");
  }
  // A chunked body is refused unread, and a write without any length would otherwise be
  // read until the client gives up.
  const bool writes = method == "POST" || method == "PUT";
  if (head.transfer_encoding || (writes && !head.content_length)) {
    return error(411, "the request body needs a Content-Length");
  }
  if (head.content_length) {
    const std::string_view text = trim_blanks(*head.content_length);
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    // "12abc" fails the end check and "+5" is not parsed, so both get 400.
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
      return error(400, "the Content-Length is no number");
    }
    // A value too large for size_t, or one like "1048577", gets 413, not 400.
    if (ec == std::errc::result_out_of_range || length > kMaxBodyBytes) {
      return error(413, "the request body is larger than 1 MiB");
    }
  }
  // Only JSON is read, so that no page elsewhere can send a body here without asking first.
  if (writes) {
    const std::string_view type = head.content_type.value_or("");
    // "Application/JSON; charset=utf-8" becomes "application/json".
    const std::string media = ascii::lowered(trim_blanks(type.substr(0, type.find(';'))));
    if (media != "application/json") {
      return error(415, "the request body must be application/json");
    }
  }
  return std::nullopt;
}

}  // namespace vk::http
