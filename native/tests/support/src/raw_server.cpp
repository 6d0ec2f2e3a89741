/*
 * Runs a loopback HTTP test server that answers every request with a scripted raw reply. The
 * constructor binds a kernel-chosen port and starts an acceptor thread, which starts one thread
 * per connection running serve. serve reads a request head plus its Content-Length body, records
 * it, waits out the reply's delay or until enough requests are in flight, then sends the bytes
 * whole or byte by byte. It then closes normally, resets, or hangs until destruction. mutex_
 * guards the reply, the recorded requests, the in-flight counts and the thread list. The
 * destructor sets stopping_, which the waiting loops check, then joins every thread.
 */
#include "test_support/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace test_support {

namespace {

// send may write only part of the buffer, so this loops on the remainder. It stops silently on
// error, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

// The Content-Length of a request head, 0 when it has none.
size_t content_length(const std::string& head) {
  // Lowercasing the whole head lets the header name match in any case.
  std::string lower;
  for (char c : head) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The leading CRLF makes the match start a header line, so the request line is never taken.
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) {
    return 0;
  }
  // 17 skips "\r\ncontent-length:"; stoul skips the spaces after it and stops at the first
  // non-digit, the CR.
  return std::stoul(lower.substr(at + 17));
}

}  // namespace

RawServer::RawServer(RawReply reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 128) != 0) {
    throw std::runtime_error("raw server: cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, after listener_ and port_ are set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer() {
  // stopping_ is set first so every polling loop exits, and shutdown makes the listener readable
  // at once.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor is joined before connections_ is taken, so no thread can be added after the swap.
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Joining happens outside the lock because serve threads lock mutex_ themselves.
    connections.swap(connections_);
  }
  for (auto& connection : connections) {
    connection.join();
  }
}

std::string RawServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void RawServer::set_reply(RawReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int RawServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

// For example, ("HTTP/1.1 200 OK", "hi", "text/plain") gives "HTTP/1.1 200 OK\r\nContent-Type:
// text/plain\r\nContent-Length: 2\r\n\r\nhi".
std::string RawServer::http_reply(const std::string& status_line, const std::string& body,
                                  const std::string& content_type) {
  return status_line + "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void RawServer::accept_loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout lets stopping_ be rechecked without a connection arriving.
    if (::poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawServer::serve(int fd) {
  std::string received;
  // wanted stays npos until the blank line ends the head. For example, a head ending at index 30
  // with Content-Length 5 gives 30 + 4 + 5 = 39.
  size_t wanted = std::string::npos;
  char buffer[4096];
  // Read until the head and its announced body are in, or the peer stops.
  while (!stopping_ && received.size() < wanted) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      break;
    }
    received.append(buffer, static_cast<size_t>(n));
    if (wanted == std::string::npos) {
      const auto end = received.find("\r\n\r\n");
      if (end != std::string::npos) {
        wanted = end + 4 + content_length(received.substr(0, end + 2));
      }
    }
  }
  RawReply reply;
  {
    std::lock_guard lock(mutex_);
    // The request is recorded even when the peer stopped early. reply_ is copied so a later
    // set_reply leaves this connection unchanged.
    requests_.push_back(received);
    reply = reply_;
    max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
  }
  const auto until = std::chrono::steady_clock::now() + reply.delay;
  const auto all_in = [&] {
    std::lock_guard lock(mutex_);
    // max_in_flight_ never drops, so once it reaches together, every waiting connection leaves
    // within 5 ms. With together 3, the third request releases all three.
    return reply.together > 0 && max_in_flight_ >= reply.together;
  };
  while (!stopping_ && std::chrono::steady_clock::now() < until && !all_in()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard lock(mutex_);
    --in_flight_;
  }
  if (reply.per_byte.count() > 0) {
    // drip_from is clamped to the reply size. Bytes before it go at once, and the rest go one per
    // per_byte.
    const std::size_t first = std::min(reply.drip_from, reply.bytes.size());
    send_all(fd, reply.bytes.substr(0, first));
    for (std::size_t i = first; i < reply.bytes.size() && !stopping_; ++i) {
      std::this_thread::sleep_for(reply.per_byte);
      if (::send(fd, &reply.bytes[i], 1, MSG_NOSIGNAL) != 1) {
        break;  // the peer gave up
      }
    }
  } else {
    send_all(fd, reply.bytes);
  }
  if (reply.end == RawReply::End::Reset) {
    // A zero linger time makes close send a reset instead of a normal end.
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else if (reply.end == RawReply::End::Hang) {
    // Hang keeps the socket open until the server is destroyed.
    while (!stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ::close(fd);
}

}  // namespace test_support
