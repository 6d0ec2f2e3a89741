#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "main/invoke_handler.hpp"
#include "shell/command_call.hpp"

namespace vk::testing {

// One command's answer as the page would get it.
struct Answer {
  bool ok = false;
  nlohmann::json value;  // the success value, or the error text as a JSON string

  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Sends one call through the command handler, as the page does, and waits for its reply.
inline Answer invoke(const std::string& name, nlohmann::json arguments = nlohmann::json::object(),
                     std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto promise = std::make_shared<std::promise<shell::CommandReply>>();
  auto future = promise->get_future();
  shell::CommandCall call{name, std::move(arguments), nullptr,
                          shell::Responder([promise](shell::CommandReply reply) {
                            promise->set_value(std::move(reply));
                          })};
  if (!invoke_handler(std::move(call))) {
    throw std::runtime_error("no command " + name);
  }
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("no reply from " + name);
  }
  const shell::CommandReply reply = future.get();
  return {reply.ok(), nlohmann::json::parse(reply.json)};
}

}  // namespace vk::testing
