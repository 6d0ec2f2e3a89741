#pragma once
// What one client connection may cost: a deadline for each request's head and body, a limit
// on how long it may idle between requests, a share of the open connections for its peer
// address, and a lingering close so that a reply sent before the body was read is still read.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vk::http {

using Clock = std::chrono::steady_clock;

struct ConnectionLimits {
  // A request's head and body must have arrived this long after the connection was accepted
  // (or, on a kept-alive connection, after its first byte).
  std::chrono::milliseconds request_deadline{5000};
  // A kept-alive connection is closed when no request begins within this time.
  std::chrono::milliseconds idle_limit{5000};
  std::chrono::milliseconds write_timeout{5000};
  // How long a closing connection is drained of what the client still sends.
  std::chrono::milliseconds linger{2000};
  std::size_t max_head_bytes = 64 * 1024;
  std::size_t per_peer = 64;
  std::size_t total = 512;
};

// Counts open connections by peer address.
class PeerTable {
 public:
  explicit PeerTable(std::size_t per_peer) : per_peer_(per_peer) {}

  // Holds one connection of a peer while it lives.
  class Ticket {
   public:
    Ticket(PeerTable& table, std::string peer) : table_(&table), peer_(std::move(peer)) {}
    Ticket(Ticket&& other) noexcept : table_(other.table_), peer_(std::move(other.peer_)) {
      other.table_ = nullptr;
    }
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();

   private:
    PeerTable* table_;
    std::string peer_;
  };

  // Nothing when the peer holds its whole share already.
  std::optional<Ticket> admit(const std::string& peer);

 private:
  std::size_t per_peer_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> open_;
};

// A socket read with a deadline for the current request and a budget of bytes for it, and
// written with a time-out per write. Reads give up early when `stopping` turns true.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int fd, const ConnectionLimits& limits, std::function<bool()> stopping);

  // Waits until a byte (or the end) is there; false when the time passed first.
  bool wait_for_data(Clock::time_point until);
  // Starts the next request: its reads must finish by `deadline` and stay within `budget`.
  void begin_request(Clock::time_point deadline, std::size_t budget);
  bool timed_out() const { return timed_out_; }
  bool over_budget() const { return over_budget_; }
  // Bytes of the current request handed out so far, and reply bytes written for it.
  std::size_t consumed() const { return consumed_; }
  std::size_t written() const { return written_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Polls for `events` until the time; false on time-out or stop.
  bool poll_until(short events, Clock::time_point until) const;

  int fd_;
  const ConnectionLimits& limits_;
  std::function<bool()> stopping_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::size_t budget_ = 0;
  std::size_t consumed_ = 0;
  std::size_t written_ = 0;
  bool timed_out_ = false;
  bool over_budget_ = false;
};

// The numeric address of the socket's peer, or "" when it cannot be told.
std::string peer_address(int fd);

// Writes a whole JSON reply that closes the connection, as far as the socket takes it at once.
// `headers` are further header lines, each ending in CRLF.
void write_closing_reply(int fd, int status, const std::string& message,
                         const std::string& headers = "");

// Half-closes the socket, reads and drops what the client still sends until it closes its
// side or the linger time passes, then closes.
void linger_close(int fd, std::chrono::milliseconds linger, const std::function<bool()>& stopping);

// One thread per connection, so that a client that is slow to send costs a sleeping thread
// and not a worker others wait for; at most `total` at once, further accepts wait.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t total) : total_(total) {}
  ~ConnectionThreads() override;
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  std::size_t total_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
};

}  // namespace vk::http
