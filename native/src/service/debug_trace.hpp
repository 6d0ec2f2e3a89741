#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

// Trace lines on the standard error stream in the debugger's own form:
// "[file:line:column] expression = value", the value pretty-printed.
namespace vk::service {

std::string debug_form(std::string_view text);
std::string debug_form(const std::optional<std::int32_t>& value);

// Writes one whole trace line; a stream that cannot be written is ignored.
void write_trace(std::string_view expression, const std::string& value,
                 std::source_location where = std::source_location::current());

}  // namespace vk::service

#define VK_TRACE(expression) \
  ::vk::service::write_trace(#expression, ::vk::service::debug_form(expression))
