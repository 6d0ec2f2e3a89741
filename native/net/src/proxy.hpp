#pragma once

#include <string>
#include <string_view>

namespace net {

struct ProxyChoice {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts reached directly even with a proxy
};

// The proxy the environment names for a URL scheme. The lower-case variable
// wins over the upper-case one; an empty variable counts as unset. libcurl on
// its own ignores upper-case HTTP_PROXY, so the choice is made here.
ProxyChoice proxy_from_environment(std::string_view scheme);

}  // namespace net
