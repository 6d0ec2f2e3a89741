#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell::plugins {

// Starts a program in a session of its own with input from /dev/null, without waiting for
// it. argv[0] is the program's path. Nothing on success, else the system's reason.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace shell::plugins
