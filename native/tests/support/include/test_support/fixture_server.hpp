#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

// One request as the fixture received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // the target up to "?", still percent-encoded
  std::string query;   // the target after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (letter case ignored).
  std::optional<std::string> header(const std::string& name) const;
};

// What the fixture answers.
struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // before the answer is written
};

// An HTTP server on a free loopback port that records every request and
// answers as the test scripted it: one reply for a path, else the default.
class FixtureServer {
 public:
  FixtureServer();
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:<port>", no trailing slash

  void reply(Reply reply);                              // for every path without its own
  void reply_to(const std::string& path, Reply reply);  // path as sent, without query

  std::vector<RecordedRequest> requests() const;
  void clear();
  // The most requests the fixture was answering at one moment.
  int max_in_flight() const;

 private:
  Reply reply_for(const std::string& path) const;
  void pause(std::chrono::milliseconds delay);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  Reply default_reply_;
  std::map<std::string, Reply> replies_;
  std::vector<RecordedRequest> requests_;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

}  // namespace test_support
