#pragma once

#include <chrono>
#include <stdexcept>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "runtime/runtime.hpp"

namespace test_support {

// The runtime of a test program, made on first use and stopped and joined as the
// program ends.
vk::Runtime& runtime();

// Runs a coroutine on the test program's runtime and waits for its result, giving
// up (with an exception, so the test fails instead of hanging) after a while.
template <typename T>
T run(asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto future = asio::co_spawn(runtime().executor(), std::move(task), asio::use_future);
  if (future.wait_for(limit) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish in time");
  }
  return future.get();
}

}  // namespace test_support
