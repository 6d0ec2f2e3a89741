#pragma once

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace vk {

// What a command operation yields: the JSON value it answers with, or its error text.
// Build a failure with vk::Failure{"text"}.
using ServiceResult = Expected<nlohmann::json>;

}  // namespace vk
