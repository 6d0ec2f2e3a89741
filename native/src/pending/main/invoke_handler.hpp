/*
 * Declares a command handler that takes only the call and no worker executor.
 */
#pragma once

#include "shell/command_call.hpp"

namespace vk {

bool invoke_handler(shell::CommandCall call);

}  // namespace vk
