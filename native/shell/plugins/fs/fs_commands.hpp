#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "plugins/fs/fs_scope.hpp"
#include "shell/capability.hpp"

namespace shell::plugins::fs_commands {

// A command's reply value, or the text that rejects the call.
using Result = vk::Expected<nlohmann::json>;

// One call's view of its arguments and scopes.
struct Request {
  const FsAccess& access;
  std::vector<PathScope> scopes;
  const nlohmann::json& args;
  std::filesystem::path base;  // where relative paths start; empty: the working folder
  // Runs after each path of the call was checked and before it is used (a test changes the
  // tree there); nothing in the program sets it.
  std::function<void()> after_check = {};
};

bool has_command(std::string_view command);

// Runs the command; nothing when the fs plugin has no command of that name. Every path is
// checked, then opened from a handle on the folder its grant allows, with no link followed:
// the checked path holds none, so one met then was planted since the check, and the call is
// refused as for a path outside the scopes.
std::optional<Result> run(std::string_view command, const Request& request);

}  // namespace shell::plugins::fs_commands
