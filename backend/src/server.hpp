#pragma once
// The HTTP side: Boost.Beast on Asio coroutines, one session loop per connection, requests
// checked on their framing and head before the body is read, every request handed to the API
// on the raw target on a pool of database threads, and one log line per request.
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
  // Serves until stop() is called from another thread.
  void run();
  void stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
