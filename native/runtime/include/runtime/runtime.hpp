#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>

namespace vk {

// The async runtime for detached tasks: one io_context run by a few worker threads.
// Its owner (a program's main) makes it before anything is posted to it and keeps it
// until nothing of the program runs on it any more; destroying it stops and joins it.
class Runtime {
 public:
  // Between 2 and 8 workers, one per processor.
  Runtime();
  explicit Runtime(std::size_t workers);
  // Stops as stop() does, with no limit: returns once every worker has ended.
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return context_; }
  asio::any_io_executor executor() { return context_.get_executor(); }
  std::size_t worker_count() const;

  // Adds work that the stop of the runtime running `context` ends first: whatever would
  // otherwise keep the workers waiting on the outside (an HTTP exchange in flight). A
  // context that is no runtime's keeps its hooks unrun.
  static void at_stop(asio::execution_context& context, std::function<void()> hook);

  // Runs the stop hooks, lets the workers finish what is queued and waits for them, at
  // most `limit`. True when every worker has ended: nothing runs on them any more. False
  // when one is still busy; a later call (or the destructor) waits for it again. Work
  // posted once every worker has ended is never run. Never called from a worker (it
  // would wait for itself).
  bool stop(std::chrono::milliseconds limit);

 private:
  asio::io_context context_;
  struct Workers;
  std::unique_ptr<Workers> workers_;
};

}  // namespace vk
