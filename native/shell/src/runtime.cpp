#include "shell/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

namespace shell {

namespace {

using Guard = asio::executor_work_guard<asio::io_context::executor_type>;

struct StopHooks {
  std::mutex mutex;
  std::vector<std::function<void()>> hooks;
};

StopHooks& stop_hooks() {
  static auto* hooks = new StopHooks();  // never destroyed, like the runtime
  return *hooks;
}

std::atomic<Runtime*> created{nullptr};

}  // namespace

struct Runtime::Threads {
  std::optional<Guard> guard;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable ended_changed;
  std::size_t ended = 0;
  bool stopping = false;
  std::optional<bool> stopped;  // the answer of the first stop, once it is known
};

Runtime& Runtime::instance() {
  // Never destroyed: detached tasks may still be running while the process ends.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime()
    : context_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u))) {
  workers_ = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  threads_ = new Threads{};
  threads_->guard.emplace(asio::make_work_guard(context_));
  for (std::size_t i = 0; i < workers_; ++i) {
    threads_->threads.emplace_back([this] {
      context_.run();
      {
        std::lock_guard lock(threads_->mutex);
        ++threads_->ended;
      }
      threads_->ended_changed.notify_all();
    });
  }
  created = this;
}

Runtime::~Runtime() = default;

void Runtime::at_stop(std::function<void()> hook) {
  auto& registry = stop_hooks();
  std::lock_guard lock(registry.mutex);
  registry.hooks.push_back(std::move(hook));
}

bool Runtime::stop(std::chrono::milliseconds limit) {
  Runtime* runtime = created.load();
  if (runtime == nullptr) {
    return true;
  }
  std::vector<std::function<void()>> hooks;
  {
    auto& registry = stop_hooks();
    std::lock_guard lock(registry.mutex);
    hooks = registry.hooks;
  }
  for (const auto& hook : hooks) {
    hook();
  }
  return runtime->stop_workers(limit);
}

bool Runtime::stop_workers(std::chrono::milliseconds limit) {
  std::unique_lock lock(threads_->mutex);
  if (threads_->stopping) {  // another caller does the waiting
    threads_->ended_changed.wait(lock, [this] { return threads_->stopped.has_value(); });
    return *threads_->stopped;
  }
  threads_->stopping = true;
  // Without the guard, each worker returns once nothing is queued or awaited.
  threads_->guard.reset();
  const bool all = threads_->ended_changed.wait_for(
      lock, limit, [this] { return threads_->ended == threads_->threads.size(); });
  lock.unlock();
  for (auto& thread : threads_->threads) {
    if (all) {
      thread.join();  // each has returned from its loop; this only waits for its exit
    } else {
      thread.detach();  // one still busy keeps running until the process ends
    }
  }
  lock.lock();
  threads_->stopped = all;
  lock.unlock();
  threads_->ended_changed.notify_all();
  return all;
}

}  // namespace shell
