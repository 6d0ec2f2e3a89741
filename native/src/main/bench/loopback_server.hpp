#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace bench {

// An HTTP server in a child process of its own (so its threads and memory do
// not count against the process measured): answers every request with the
// same JSON body after a fixed delay, on one thread, keeping connections open.
class LoopbackServer {
 public:
  LoopbackServer(std::chrono::milliseconds delay, std::string body);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t child_ = -1;
  int port_ = 0;
};

}  // namespace bench
