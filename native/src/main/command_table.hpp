#pragma once

#include <array>
#include <span>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "shell/command_call.hpp"

namespace vk {

enum class CommandMode {
  InPlace,  // runs inside invoke_handler on the shell's message thread and answers at once
  Task,     // handed whole to a detached task on the runtime, which answers later
};

// One command the page may call: its name, its argument keys in reading order, and how
// it runs. `run` takes the whole call and answers it, now or from its task on `workers`.
struct CommandRow {
  static constexpr std::size_t kMaxArguments = 3;

  std::string_view name;
  CommandMode mode;
  std::array<std::string_view, kMaxArguments> keys;
  std::size_t argument_count;
  void (*run)(const CommandRow& row, shell::CommandCall call, const asio::any_io_executor& workers);
};

// The program's 30 commands.
std::span<const CommandRow> command_table();

// The row whose name equals `name` byte for byte, or nullptr.
const CommandRow* find_command(std::string_view name);

}  // namespace vk
