#include "http/connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace vk::http {
namespace {

// Waits are cut into slices this long, so that a stopping server is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(100);

std::string numeric_address(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  port = -1;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

const char* status_text(int status) {
  switch (status) {
    case 408:
      return "Request Timeout";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

PeerTable::Ticket::~Ticket() {
  if (table_ == nullptr) {
    return;
  }
  std::lock_guard lock(table_->mutex_);
  const auto found = table_->open_.find(peer_);
  if (found != table_->open_.end() && --found->second == 0) {
    table_->open_.erase(found);
  }
}

std::optional<PeerTable::Ticket> PeerTable::admit(const std::string& peer) {
  std::lock_guard lock(mutex_);
  std::size_t& open = open_[peer];
  if (open >= per_peer_) {
    if (open == 0) {
      open_.erase(peer);
    }
    return std::nullopt;
  }
  ++open;
  return Ticket(*this, peer);
}

DeadlineStream::DeadlineStream(int fd, const ConnectionLimits& limits,
                               std::function<bool()> stopping)
    : fd_(fd), limits_(limits), stopping_(std::move(stopping)) {}

bool DeadlineStream::poll_until(short events, Clock::time_point until) const {
  for (;;) {
    if (stopping_()) {
      return false;
    }
    const auto now = Clock::now();
    if (now >= until) {
      return false;
    }
    const auto wait = std::min<Clock::duration>(until - now, kSlice);
    pollfd entry{fd_, events, 0};
    const int waited = ::poll(
        &entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (waited > 0) {
      return true;
    }
    if (waited < 0 && errno != EINTR) {
      return false;
    }
  }
}

bool DeadlineStream::wait_for_data(Clock::time_point until) {
  return begin_ < end_ || poll_until(POLLIN, until);
}

void DeadlineStream::begin_request(Clock::time_point deadline, std::size_t budget) {
  deadline_ = deadline;
  budget_ = budget;
  consumed_ = 0;
  written_ = 0;
  timed_out_ = false;
  over_budget_ = false;
}

bool DeadlineStream::is_readable() const {
  return begin_ < end_ || poll_until(POLLIN, deadline_);
}

bool DeadlineStream::is_writable() const {
  return poll_until(POLLOUT, Clock::now() + limits_.write_timeout);
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (consumed_ >= budget_) {
    over_budget_ = true;
    return -1;
  }
  size = std::min(size, budget_ - consumed_);
  if (begin_ == end_) {
    if (!poll_until(POLLIN, deadline_)) {
      timed_out_ = Clock::now() >= deadline_;
      return -1;
    }
    ssize_t got = 0;
    do {
      got = ::recv(fd_, buffer_, sizeof buffer_, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      return got;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const std::size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  consumed_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  if (!is_writable()) {
    return -1;
  }
  ssize_t sent = 0;
  do {
    sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent > 0) {
    written_ += static_cast<std::size_t>(sent);
  }
  return sent;
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  port = -1;
  ip.clear();
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    ip = numeric_address(address, port);
  }
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  port = -1;
  ip.clear();
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    ip = numeric_address(address, port);
  }
}

std::string peer_address(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int port = -1;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {};
  }
  return numeric_address(address, port);
}

void write_closing_reply(int fd, int status, const std::string& message,
                         const std::string& headers) {
  // The message is this program's own text: no byte of it needs escaping.
  const std::string body = "{\"message\":\"" + message + "\"}";
  const std::string reply =
      "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n" + headers + "\r\n" + body;
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void linger_close(int fd, std::chrono::milliseconds linger, const std::function<bool()>& stopping) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + linger;
  char sink[4096];
  while (!stopping() && Clock::now() < until) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(kSlice.count())) <= 0) {
      continue;
    }
    const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  ::close(fd);
}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return running_ < total_; });
  ++running_;
  lock.unlock();
  std::thread([this, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;
    std::lock_guard done(mutex_);
    --running_;
    changed_.notify_all();
  }).detach();
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace vk::http
