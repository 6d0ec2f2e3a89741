#pragma once

#include "shell/command_call.hpp"

namespace vk {

// The one command handler the shell is given. Runs on the event-loop thread, one call at
// a time. True when the name is one of the program's commands: the call has been answered
// (in place) or will be answered by its task. False when it is not: the call is released
// unanswered and the shell rejects it with "Command <name> not found".
bool invoke_handler(shell::CommandCall call);

}  // namespace vk
