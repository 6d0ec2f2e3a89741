#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "shell/command_reply.hpp"

namespace shell {

// Reply channel of one call. It takes exactly one reply: the first one is
// delivered, later ones are ignored. Safe to use from any thread; the delivery
// function decides where the reply goes (the GTK shell hops to its main loop).
class Responder {
 public:
  using Deliver = std::function<void(CommandReply)>;

  Responder() = default;
  explicit Responder(Deliver deliver) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
  }

  // Returns false when a reply had already been given (or there is no channel).
  bool respond(CommandReply reply) const {
    if (!state_) {
      return false;
    }
    Deliver deliver;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->answered) {
        return false;
      }
      state_->answered = true;
      deliver = std::move(state_->deliver);
    }
    if (deliver) {
      deliver(std::move(reply));
    }
    return true;
  }

  bool answered() const {
    if (!state_) {
      return false;
    }
    std::lock_guard lock(state_->mutex);
    return state_->answered;
  }

 private:
  struct State {
    std::mutex mutex;
    bool answered = false;
    Deliver deliver;
  };
  std::shared_ptr<State> state_;
};

}  // namespace shell
