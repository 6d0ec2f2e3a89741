#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/call_fixture.hpp"

namespace vk::service::testing {

// One command's answer as the page gets it.
struct Reply {
  bool ok = false;
  nlohmann::json value;  // the success value, or the error text as a JSON string

  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Sends one call through the command handler, as the page does, and waits for its reply.
inline Reply call(const std::string& name, nlohmann::json arguments = nlohmann::json::object()) {
  const auto answer = vk::testing::invoke(name, std::move(arguments));
  if (!answer.handled) {
    throw std::runtime_error("no command " + name);
  }
  return {answer.reply->ok(), nlohmann::json::parse(answer.reply->json)};
}

}  // namespace vk::service::testing
