#pragma once

#include "base/expected.hpp"
#include "net/error.hpp"

namespace net {

// A value or the error that prevented it. Nothing in the client throws for a failure
// that a peer or the input can cause.
template <typename T>
using Result = vk::Expected<T, Error>;

}  // namespace net
