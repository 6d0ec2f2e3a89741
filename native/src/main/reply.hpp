#pragma once

#include <string_view>

#include "service/service_result.hpp"
#include "shell/command_reply.hpp"

namespace vk {

// A value becomes a success with its compact JSON text; an error text becomes a failure
// holding that text as a JSON string, character for character.
shell::CommandReply to_reply(const ServiceResult& result);
shell::CommandReply failure_reply(std::string_view error_text);

}  // namespace vk
