/*
 * Helpers that build call arguments and push one named call through invoke_handler, then collect
 * what came back. args parses JSON text into arguments, and bytes wraps raw text as a bytes
 * payload. invoke gives the handler a responder that fills a shared promise. It records whether
 * the handler claimed the name and whether the responder had answered by the time the handler
 * returned. It blocks on the future only for a claimed call, so an unknown name returns at once.
 */
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "main/invoke_handler.hpp"
#include "shell/command_call.hpp"
#include "test_support/run.hpp"

namespace vk::testing {

inline shell::Arguments args(std::string_view json_text) {
  return nlohmann::json::parse(json_text);
}

inline shell::Arguments bytes(std::string_view text) {
  return shell::RawBytes{std::vector<std::uint8_t>(text.begin(), text.end())};
}

struct Answer {
  bool handled = false;
  bool answered_before_return = false;
  std::optional<shell::CommandReply> reply;
  std::thread::id reply_thread;

  // "ok <json>", "err <json>" or "not found".
  std::string text() const {
    if (!handled) {
      return "not found";
    }
    // reply is read only when handled is true, and invoke fills reply in exactly that case.
    return (reply->ok() ? "ok " : "err ") + reply->json;
  }
};

// Sends one call through invoke_handler and waits for its reply.
inline Answer invoke(std::string name, shell::Arguments arguments,
                     shell::WindowHandle window = nullptr) {
  struct Delivery {
    shell::CommandReply reply;
    std::thread::id thread;
  };
  // The promise is shared so that the responder's captured copy keeps it alive on whichever thread
  // the reply is delivered.
  auto promise = std::make_shared<std::promise<Delivery>>();
  auto future = promise->get_future();
  shell::Responder responder([promise](shell::CommandReply reply) {
    promise->set_value(Delivery{std::move(reply), std::this_thread::get_id()});
  });
  Answer answer;
  answer.handled = invoke_handler(
      test_support::runtime().executor(),
      shell::CommandCall{std::move(name), std::move(arguments), std::move(window), responder});
  answer.answered_before_return = responder.answered();
  if (answer.handled) {
    Delivery delivery = future.get();
    answer.reply = std::move(delivery.reply);
    answer.reply_thread = delivery.thread;
  }
  return answer;
}

}  // namespace vk::testing
