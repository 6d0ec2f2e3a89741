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

namespace vk::test {

inline constexpr const char* kAdminEmail = "admin@vrelkorden.example";
inline constexpr const char* kAdminPassword = "admin-test-pass-1";
inline constexpr const char* kUserEmail = "user@vrelkorden.example";
inline constexpr const char* kUserPassword = "user-test-pass-1";
// Newest record of the small demo fleet the tests start with.
inline constexpr const char* kDemoTime = "2026-03-01T12:00:00Z";

// A folder under the temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Answer {
  int status = 0;  // 0 when no reply came
  nlohmann::json body;
  std::string content_type;
};

class ServerProcess {
 public:
  // Starts the server with --port 0 on the database and waits for its "listening on" line.
  // The administrator's password comes through the environment, as `make run` gives it.
  ServerProcess(const std::string& db_path, std::vector<std::string> extra_args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  bool running() const { return pid_ > 0 && port_ > 0; }
  // Stops the server with SIGTERM and answers its exit status (0: a clean stop, no leaks).
  int stop();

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
  int out_fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
};

// A compact JSON body for a device with the given unique ID.
nlohmann::json device_body(const std::string& unique_id, const std::string& name = "Test car");

// A compact JSON body for a user account, every field given.
nlohmann::json user_body(const std::string& email, const std::string& password,
                         bool administrator = false);

// Sends raw bytes to the port and answers what comes back within the time-out (for requests
// that no HTTP client library would send).
std::string raw_exchange(int port, const std::string& request, int timeout_seconds = 3);

// Percent-encodes one path segment or query value.
std::string encode(const std::string& text);

}  // namespace vk::test
