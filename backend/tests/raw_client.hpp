#pragma once
// A client connection on a raw socket from a loopback address of its choice, for requests and
// pacing that no HTTP client library would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk::test {

// How long a test waits for an event (a reply, a close) before it gives up: reached only when
// the event never comes, so it can be generous.
inline constexpr std::chrono::seconds kPatience{30};

// One client connection from a loopback address of its choice.
class RawClient {
 public:
  explicit RawClient(int port, const char* source = "127.0.0.1", int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
                 connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  bool send_text(std::string_view text) const {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads what is there within the wait; false once the server has closed its side.
  bool read_some(std::string& into, int wait_ms, std::size_t most = 64 * 1024) const {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, wait_ms) <= 0) {
      return true;
    }
    std::string buffer(most, '\0');
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
      return false;
    }
    into.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }
  // Everything until the server closes; `closed` tells whether it did within the time.
  std::string read_to_close(std::chrono::milliseconds within, bool& closed) const {
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + within;
    closed = false;
    while (std::chrono::steady_clock::now() < until) {
      if (!read_some(reply, 50)) {
        closed = true;
        break;
      }
    }
    return reply;
  }

  // Whether the server has written or closed anything yet.
  bool answered() const {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
  }
  // Everything until the server closes, waiting at most the time-out for each piece.
  std::string read_to_end(int timeout_ms) const {
    std::string reply;
    char buffer[1024];
    for (;;) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, timeout_ms) <= 0) {
        return reply;
      }
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        return reply;
      }
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Waits until at least `count` of the clients (pointers to RawClient) have been answered or
// closed, or the time is up; the number answered.
template <class Clients>
std::size_t wait_for_answers(const Clients& clients, std::size_t count,
                             std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::vector<pollfd> waiting;
    std::size_t answered = 0;
    for (const auto& client : clients) {
      if (client->answered()) {
        ++answered;
      } else {
        waiting.push_back(pollfd{client->fd(), POLLIN, 0});
      }
    }
    if (answered >= count || std::chrono::steady_clock::now() >= until) {
      return answered;
    }
    poll(waiting.data(), waiting.size(), 100);
  }
}

}  // namespace vk::test
