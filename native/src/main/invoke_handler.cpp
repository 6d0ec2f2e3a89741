#include "main/invoke_handler.hpp"

#include "main/command_table.hpp"

namespace vk {

bool invoke_handler(shell::CommandCall call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) {
    return false;
  }
  row->run(*row, std::move(call));
  return true;
}

}  // namespace vk
