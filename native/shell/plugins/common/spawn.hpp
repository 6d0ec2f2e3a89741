#pragma once

#include <string>
#include <vector>

#include "base/expected.hpp"

namespace shell::plugins {

// Starts a program in a session of its own with input from /dev/null, without waiting for
// it. argv[0] is the program's path. Nothing on success, else the system's reason.
vk::Expected<void> spawn_detached(const std::vector<std::string>& argv);

}  // namespace shell::plugins
