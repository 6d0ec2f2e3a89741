/*
 * Reads the proxy settings for one URL scheme from the environment: the scheme's own variable,
 * else the all-proxy one, plus the no-proxy list.
 */
#include "proxy.hpp"

#include <cctype>
#include <cstdlib>
#include <functional>

namespace net {

namespace {

std::string variable(const std::string& lower) {
  std::string upper;
  for (char c : lower) {
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Lower case is tried first, and an empty value counts as unset, so an empty lower-case variable
  // lets the upper-case one through.
  for (const std::string& name : {std::cref(lower), std::cref(upper)}) {
    const char* value = std::getenv(name.c_str());
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

ProxyChoice proxy_from_environment(std::string_view scheme) {
  ProxyChoice choice;
  choice.proxy = variable(std::string(scheme) + "_proxy");
  if (choice.proxy.empty()) {
    choice.proxy = variable("all_proxy");
  }
  choice.no_proxy = variable("no_proxy");
  return choice;
}

}  // namespace net
