#pragma once

#include "shell/capability.hpp"

namespace vk::config {

// The application's one access-control table, resolved from app-capability.json when the
// program is built: which shell-plugin commands the page may call, and the fs folder scopes.
const shell::Capability& app_capability();

}  // namespace vk::config
