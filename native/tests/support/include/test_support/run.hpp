#pragma once

#include <chrono>
#include <stdexcept>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "shell/runtime.hpp"

namespace test_support {

// Runs a coroutine on the shell's runtime and waits for its result, giving
// up (with an exception, so the test fails instead of hanging) after a while.
template <typename T>
T run(asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto future =
      asio::co_spawn(shell::Runtime::instance().context(), std::move(task), asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish in time");
  }
  return future.get();
}

}  // namespace test_support
