#pragma once
// The HTTP side, shaped as Beast's coroutine servers are: one event loop per core, each
// connection a coroutine on one of them that reads a request, hands it to Api::handle and
// writes the reply. A loop runs nothing that waits: the API's reads run on it while database
// slots are free, its writes (which may wait for SQLite's write lock) on a pool of database
// threads, its password hashes on a pool of their own, and the sign-in back-off's wait is a
// timer. Each loop sweeps the deadlines of its own connections; the first also accepts.
#include <memory>

#include "api/routes.hpp"
#include "base/expected.hpp"
#include "options.hpp"

namespace vk {

class Server {
 public:
  Server(api::Api& api, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port, or why binding failed.
  Expected<int> bind();
  // Serves until stop() is called from another thread; false when the accept loop or a
  // deadline sweep failed (the failure is on the error stream).
  bool run();
  // Stops accepting, closes idle connections and lets run() return once the requests in
  // progress have been answered, or once ConnectionLimits::stop_bound has passed.
  void stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
