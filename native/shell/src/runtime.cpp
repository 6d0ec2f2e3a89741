#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

namespace shell {

struct Runtime::Threads {
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  std::vector<std::thread> threads;
};

Runtime& Runtime::instance() {
  // Never destroyed: detached tasks may still be running while the process ends.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime()
    : context_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u))) {
  workers_ = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  threads_ = new Threads{asio::make_work_guard(context_), {}};
  for (std::size_t i = 0; i < workers_; ++i) {
    threads_->threads.emplace_back([this] { context_.run(); });
    threads_->threads.back().detach();
  }
}

Runtime::~Runtime() = default;

}  // namespace shell
