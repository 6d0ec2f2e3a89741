#include "runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

namespace vk {

namespace {

using Guard = asio::executor_work_guard<asio::io_context::executor_type>;

// The stop hooks of one execution context, kept with it so that each runtime ends only
// the work that waits on its own reactor.
class StopHooks : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit StopHooks(asio::execution_context& owner) : service(owner) {}

  void add(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hooks_.push_back(std::move(hook));
  }

  void run() {
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex_);
      hooks = hooks_;
    }
    for (const auto& hook : hooks) {
      hook();
    }
  }

 private:
  void shutdown() override {}

  std::mutex mutex_;
  std::vector<std::function<void()>> hooks_;
};

std::size_t default_workers() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

}  // namespace

struct Runtime::Workers {
  std::optional<Guard> guard;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable ended_changed;
  std::size_t ended = 0;
  bool stopping = false;
  bool joined = false;
};

Runtime::Runtime() : Runtime(default_workers()) {}

Runtime::Runtime(std::size_t workers)
    : context_(static_cast<int>(workers)), workers_(std::make_unique<Workers>()) {
  asio::use_service<StopHooks>(context_);  // before any worker can ask for it
  workers_->guard.emplace(asio::make_work_guard(context_));
  for (std::size_t i = 0; i < workers; ++i) {
    workers_->threads.emplace_back([this] {
      context_.run();
      {
        std::lock_guard lock(workers_->mutex);
        ++workers_->ended;
      }
      workers_->ended_changed.notify_all();
    });
  }
}

Runtime::~Runtime() {
  stop(std::chrono::milliseconds::max());
}

std::size_t Runtime::worker_count() const {
  return workers_->threads.size();
}

void Runtime::at_stop(asio::execution_context& context, std::function<void()> hook) {
  asio::use_service<StopHooks>(context).add(std::move(hook));
}

bool Runtime::stop(std::chrono::milliseconds limit) {
  bool first = false;
  {
    std::lock_guard lock(workers_->mutex);
    first = !workers_->stopping;
    workers_->stopping = true;
  }
  if (first) {
    asio::use_service<StopHooks>(context_).run();
  }
  std::unique_lock lock(workers_->mutex);
  // Without the guard, each worker returns once nothing is queued or awaited.
  workers_->guard.reset();
  const auto all_ended = [this] { return workers_->ended == workers_->threads.size(); };
  const bool all = limit == std::chrono::milliseconds::max()
                       ? (workers_->ended_changed.wait(lock, all_ended), true)
                       : workers_->ended_changed.wait_for(lock, limit, all_ended);
  if (!all) {
    return false;
  }
  if (!workers_->joined) {
    workers_->joined = true;
    for (auto& thread : workers_->threads) {
      thread.join();  // each has returned from its loop; this only waits for its exit
    }
  }
  return true;
}

}  // namespace vk
