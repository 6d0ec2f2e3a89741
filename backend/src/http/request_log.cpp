/*
 * Lines queue in one shared string under a mutex. A detached writer thread swaps the whole queue
 * out, writes it with the lock released, then waits again. The destructor sets closing and waits
 * up to a second for finished, and the thread's shared_ptr keeps State alive past the log.
 */
#include "http/request_log.hpp"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "util/fd_write.hpp"

namespace vk::http {

// Shared with the writer thread, which may outlive the log while a reader holds it up.
struct RequestLog::State {
  int fd;
  std::mutex mutex;
  std::condition_variable changed;
  std::string queued;
  std::size_t dropped = 0;
  bool closing = false;
  bool finished = false;
};

namespace {

void write_lines(const std::shared_ptr<RequestLog::State>& state) {
  std::string batch;
  bool reader_gone = false;
  std::unique_lock lock(state->mutex);
  for (;;) {
    // Wakes on queued text or on closing; with closing set it still drains until the queue is
    // empty, then stops.
    state->changed.wait(lock, [&] { return !state->queued.empty() || state->closing; });
    if (state->queued.empty()) {
      break;
    }
    batch.swap(state->queued);
    if (state->dropped > 0) {
      batch +=
          std::to_string(state->dropped) + " log lines dropped: the log's reader fell behind\n";
      state->dropped = 0;
    }
    lock.unlock();
    if (!reader_gone) {
      // After one failed write, later batches are discarded unwritten, so queued lines still leave
      // memory.
      reader_gone = !write_all(state->fd, batch);
    }
    batch.clear();
    lock.lock();
  }
  state->finished = true;
  state->changed.notify_all();
}

}  // namespace

RequestLog::RequestLog(int fd) : state_(std::make_shared<State>()) {
  state_->fd = fd;
  std::thread([state = state_] { write_lines(state); }).detach();
}

RequestLog::~RequestLog() {
  std::unique_lock lock(state_->mutex);
  state_->closing = true;
  state_->changed.notify_all();
  state_->changed.wait_for(lock, std::chrono::seconds(1), [&] { return state_->finished; });
}

void RequestLog::write(std::string_view line) {
  std::lock_guard lock(state_->mutex);
  // The +1 is the newline; a line that would pass the bound is counted, never cut.
  if (state_->queued.size() + line.size() + 1 > kMaxQueuedBytes) {
    ++state_->dropped;
    return;
  }
  const bool was_empty = state_->queued.empty();
  state_->queued.append(line);
  state_->queued += '\n';
  if (was_empty) {
    state_->changed.notify_one();
  }
}

}  // namespace vk::http
