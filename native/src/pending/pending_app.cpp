// Temporary stand-in for the command layer: just enough commands to drive windows.
#include <thread>

#include "dotenv/dotenv.hpp"
#include "main/invoke_handler.hpp"

namespace vk {
namespace dotenv {
// Always reports NotFound, so no settings file is read here.
Outcome load() {
  return Outcome::NotFound;
}
}  // namespace dotenv

bool invoke_handler(shell::CommandCall call) {
  using shell::CommandReply;
  // Null when the arguments are not a JSON value, and the greet check then treats the name as
  // missing.
  const auto* args = std::get_if<nlohmann::json>(&call.arguments);
  if (call.name == "greet") {
    // A missing name and a name that is not a string both get the same failure text, dumped as a
    // JSON string.
    if (!args || !args->contains("name") || !(*args)["name"].is_string()) {
      call.responder.respond(CommandReply::failure(
          nlohmann::json("invalid args `name` for command `greet`: command greet missing "
                         "required key name")
              .dump()));
      return true;
    }
    call.responder.respond(CommandReply::success(
        nlohmann::json("Hello, " + (*args)["name"].get<std::string>() + "! ").dump()));
    return true;
  }
  if (call.name == "current_window") {
    call.responder.respond(CommandReply::success(nlohmann::json(call.window->label()).dump()));
    return true;
  }
  if (call.name == "close_splashscreen") {
    // Either window may be absent; that step is then skipped, and the call still answers null.
    if (auto splash = call.window->find_window("main-splash")) {
      splash->close();
    }
    if (auto main = call.window->find_window("main")) {
      main->show();
    }
    call.responder.respond(CommandReply::success("null"));
    return true;
  }
  if (call.name == "slow_echo") {  // answered from another thread, later
    // The call moves into the thread, which answers after 200 ms; returning true tells the shell
    // that an answer will follow.
    std::thread([call = std::move(call)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      call.responder.respond(CommandReply::success("\"late\""));
    }).detach();
    return true;
  }
  // An unknown name is left unanswered for the shell to reject.
  return false;
}

}  // namespace vk
