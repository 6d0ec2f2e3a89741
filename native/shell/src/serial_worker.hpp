#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace shell {

// One thread of its own that runs the jobs handed to it one at a time, in the order they
// were handed over. Handing a job over never waits for the thread: the event loop gives the
// page's messages to one of these and goes back to drawing.
class SerialWorker {
 public:
  SerialWorker();
  // Runs the jobs already handed over, then ends the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // From any thread. A job that throws ends only itself.
  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  std::thread thread_;                      // last: starts once the rest is made
};

}  // namespace shell
