#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include <asio/io_context.hpp>

namespace shell {

// The async runtime for detached tasks: one io_context run by a few worker
// threads, created on first use by anybody and kept for the life of the process.
class Runtime {
 public:
  static Runtime& instance();

  asio::io_context& context() { return context_; }
  std::size_t worker_count() const { return workers_; }

  // Adds work that stop() ends first: whatever would otherwise keep the workers
  // waiting on the outside (an HTTP exchange in flight). Hooks may be added before the
  // runtime exists and are kept for the life of the process.
  static void at_stop(std::function<void()> hook);

  // For a program about to leave main: runs the stop hooks, lets the workers finish what
  // is queued and waits for them, at most `limit`. True when every worker has ended (or
  // the runtime never started): nothing of the program runs on them any more, so static
  // objects may be destroyed. Work posted afterwards is never run. Once is enough; later
  // calls answer as the first did. Never called from a worker (it would wait for itself).
  static bool stop(std::chrono::milliseconds limit);

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  ~Runtime();
  bool stop_workers(std::chrono::milliseconds limit);

  asio::io_context context_;
  std::size_t workers_ = 0;
  struct Threads;
  Threads* threads_ = nullptr;
};

}  // namespace shell
