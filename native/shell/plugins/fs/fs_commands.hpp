#pragma once

#include <cstddef>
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

// The largest file read_text_file and read_file read, in bytes (16 MiB): a larger one is
// refused by its size before it is read.
inline constexpr std::size_t kMaxReadBytes = std::size_t{16} * 1024 * 1024;

// A command's reply value, or the text that rejects the call. read_file's bytes are a JSON
// binary value, which reply_text writes as the page's array of numbers.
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

// The reply's compact JSON text: a binary value as an array of its bytes, written once.
std::string reply_text(const nlohmann::json& value);

// Runs the command; nothing when the fs plugin has no command of that name. Every path is
// checked, then opened from a handle on the folder its grant allows, with no link followed:
// the checked path holds none, so one met then was planted since the check, and the call is
// refused as for a path outside the scopes.
std::optional<Result> run(std::string_view command, const Request& request);

}  // namespace shell::plugins::fs_commands
