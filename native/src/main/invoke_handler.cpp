/*
 * Looks the call's name up in the command table and lets the matching row run it; command_handler
 * captures the workers executor so the shell gets a one-argument handler.
 */
#include "main/invoke_handler.hpp"

#include "main/command_table.hpp"

namespace vk {

bool invoke_handler(const asio::any_io_executor& workers, shell::CommandCall call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) {
    return false;
  }
  row->run(*row, std::move(call), workers);
  return true;
}

shell::CommandHandler command_handler(asio::any_io_executor workers) {
  return [workers = std::move(workers)](shell::CommandCall call) {
    return invoke_handler(workers, std::move(call));
  };
}

}  // namespace vk
