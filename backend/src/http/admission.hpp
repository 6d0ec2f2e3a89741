#pragma once
// The checks a request passes on its head alone, before any byte of its body is read: the
// method, the Host it was meant for, the body's length and its media type.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/reply.hpp"

namespace vk::http {

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// The address the service listens on, and which Host headers name it.
class Listener {
 public:
  // `names` are further host names the service is reached by (a deployed service's DNS names).
  explicit Listener(std::string address, const std::vector<std::string>& names = {});
  // True for the listen address (any port), for "localhost" when it is a loopback address,
  // for any IP literal when it listens on every interface, and for the names it was given.
  // A page that some other DNS name was rebound for carries that name instead.
  bool named_by(std::string_view host_header) const;

 private:
  std::string address_;
  std::vector<std::string> names_;
  bool loopback_ = false;
  bool wildcard_ = false;
};

// The header values the checks read; nothing for a header that was not sent.
struct RequestHead {
  std::string_view method;
  std::optional<std::string_view> host;
  std::optional<std::string_view> content_length;
  std::optional<std::string_view> transfer_encoding;
  std::optional<std::string_view> content_type;
};

// The reply that refuses the request, or nothing when its body may be read.
std::optional<Reply> refuse_head(const Listener& listener, const RequestHead& head);

// The host part of a Host header: without its port and the brackets of an IPv6 literal,
// in lower case.
std::string host_of(std::string_view host_header);

}  // namespace vk::http
