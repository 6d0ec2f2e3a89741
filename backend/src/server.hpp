#pragma once
// The HTTP side: cpp-httplib with a bounded body size, one log line per request, and every
// request handed to the API on the raw target.
#include <memory>
#include <string>
#include <variant>

#include "api/routes.hpp"
#include "options.hpp"

namespace httplib {
class Server;
}

namespace vk {

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

class Server {
 public:
  Server(api::Api& api, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port, or why binding failed.
  std::variant<int, std::string> bind();
  // Serves until stop() is called from another thread.
  void run();
  void stop();

 private:
  api::Api& api_;
  Options options_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace vk
