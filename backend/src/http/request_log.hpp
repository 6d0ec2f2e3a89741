#pragma once
// The request log, written to standard output by a thread of its own, so that a reader that
// falls behind (a full pipe) never holds up an event loop: a line is only queued there. Lines
// wait in memory up to kMaxQueuedBytes; past that they are dropped and counted, and once the
// reader has caught up a line says how many were lost.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace vk::http {

class RequestLog {
 public:
  static constexpr std::size_t kMaxQueuedBytes = 1024 * 1024;

  explicit RequestLog(int fd);
  // Waits up to a second for the queued lines to be written, then leaves the rest.
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Queues one line (its newline is added); never waits for the reader.
  void write(std::string_view line);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vk::http
