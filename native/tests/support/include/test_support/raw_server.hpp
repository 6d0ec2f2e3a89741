#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// What a raw connection does once the request head (and any body announced
// by Content-Length) has been read.
struct RawReply {
  enum class End {
    Close,  // send the bytes, then close the connection in order
    Reset,  // send the bytes, then reset the connection
    Hang,   // send the bytes, then keep the connection open and silent
  };
  std::string bytes;
  End end = End::Close;
  std::chrono::milliseconds delay{0};  // before the bytes are sent
  // When set, the bytes go as soon as this many requests have been in at once, and
  // `delay` is only the longest wait for that.
  int together = 0;
  // When set, the bytes after the first `drip_from` go one at a time, this far apart: a
  // peer that is never silent for long but never done.
  std::chrono::milliseconds per_byte{0};
  std::size_t drip_from = 0;
};

// A TCP server on a free loopback port that writes exactly the bytes it is
// given: for replies no HTTP library would produce (no reason phrase, a reset
// in the middle of a body, silence). It also records each raw request.
class RawServer {
 public:
  explicit RawServer(RawReply reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;
  void set_reply(RawReply reply);
  std::vector<std::string> requests() const;  // request head and body, as received
  // The most connections the server was answering at one moment.
  int max_in_flight() const;

  // A reply head and body with a correct Content-Length.
  static std::string http_reply(const std::string& status_line, const std::string& body,
                                const std::string& content_type = "application/json");

 private:
  void accept_loop();
  void serve(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  RawReply reply_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

}  // namespace test_support
