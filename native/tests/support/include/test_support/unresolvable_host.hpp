#pragma once

#include <string>

namespace test_support {

// A host name that fails to resolve without a query to any name server: its first
// label is longer than the 63 characters DNS allows, so the resolver refuses it at once
// and a test does not wait on the network of the machine it runs on.
inline std::string unresolvable_host() {
  return std::string(64, 'x') + ".invalid";
}

}  // namespace test_support
