#pragma once
// The HTTP side: cpp-httplib behind connection limits (see http/connection.hpp), requests
// checked on their head before the body is read, one log line per request, and every request
// handed to the API on the raw target.
#include <memory>
#include <semaphore>
#include <string>

#include "api/routes.hpp"
#include "base/expected.hpp"
#include "options.hpp"

namespace vk {

class GuardedHttpServer;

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

 private:
  api::Api& api_;
  Options options_;
  std::unique_ptr<GuardedHttpServer> http_;
  std::unique_ptr<std::counting_semaphore<>> handling_;
};

}  // namespace vk
