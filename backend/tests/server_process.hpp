#pragma once
// Runs the real vk-backend on a free loopback port with a database in a fresh folder, and
// talks to it with a real HTTP client.
#include <httplib.h>
#include <sys/types.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"

namespace vk::test {

struct Answer {
  int status = 0;  // 0 when no reply came
  nlohmann::json body;
  std::string content_type;
};

// How the server is started: `prefix` is a command that runs it (such as setpriv, to run it
// as another account); without `passwords` no password comes through the environment;
// `env` entries ("NAME=value") are added to its environment.
struct Launch {
  std::vector<std::string> prefix;
  bool passwords = true;
  std::vector<std::string> env = {};
};

class ServerProcess {
 public:
  // Starts the server with --port 0 on the database and waits for its "listening on" line.
  // The administrator's password comes through the environment, as `make run` gives it.
  ServerProcess(const std::string& db_path, std::vector<std::string> extra_args = {},
                const Launch& launch = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && port_ > 0; }
  // Stops the server with SIGTERM and answers its exit status (0: a clean stop, no leaks).
  int stop();
  // The exit status of a server that ended before it listened; -1 while it has not.
  int start_failure() const { return start_failure_; }

  Answer request(const std::string& method, const std::string& target, const std::string& token,
                 const std::string& body = "",
                 const std::string& content_type = "application/json");
  Answer get(const std::string& target, const std::string& token) {
    return request("GET", target, token);
  }
  // Signs in and answers the token; empty when the sign-in fails.
  std::string sign_in(const std::string& email, const std::string& password);

  // Everything the server wrote to its output and error streams so far.
  std::string output() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int start_failure_ = -1;
  int out_fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
};

// Sends raw bytes to the port and answers what comes back within the time-out (for requests
// that no HTTP client library would send).
std::string raw_exchange(int port, const std::string& request, int timeout_seconds = 3);

}  // namespace vk::test
