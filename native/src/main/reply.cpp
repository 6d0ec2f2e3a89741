/*
 * Turns service results into shell replies: an error text is escaped with json_string::append so
 * the page gets a JSON string, and a value is written as compact JSON text.
 */
#include "main/reply.hpp"

#include "base/json_string.hpp"
#include "json/json_text.hpp"

namespace vk {

shell::CommandReply failure_reply(std::string_view error_text) {
  std::string text;
  json_string::append(text, error_text);
  return shell::CommandReply::failure(std::move(text));
}

shell::CommandReply to_reply(const ServiceResult& result) {
  if (!result) {
    return failure_reply(result.error().text);
  }
  return shell::CommandReply::success(json::write(result.value()));
}

}  // namespace vk
