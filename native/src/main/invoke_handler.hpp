#pragma once

#include <asio/any_io_executor.hpp>

#include "shell/command_call.hpp"
#include "shell/router.hpp"

namespace vk {

// The one command handler the shell is given. Runs on the shell's message thread, one call at
// a time; task commands run on `workers`. True when the name is one of the program's
// commands: the call has been answered (in place) or will be answered by its task. False
// when it is not: the call is released unanswered and the shell rejects it with
// "Command <name> not found".
bool invoke_handler(const asio::any_io_executor& workers, shell::CommandCall call);

// invoke_handler with its workers bound, as the shell's builder takes it.
shell::CommandHandler command_handler(asio::any_io_executor workers);

}  // namespace vk
