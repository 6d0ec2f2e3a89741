#pragma once
// What one client connection may cost: a deadline for each request's head and body, one for
// each reply, a limit on how long it may idle between requests, a share of the open
// connections for its peer address, and a lingering close so that a reply sent before the
// body was read is still read.
#include <chrono>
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
  // A reply of N bytes must have been taken within reply_floor + N / reply_rate of its start.
  std::chrono::milliseconds reply_floor{5000};
  std::size_t reply_bytes_per_second = 512 * 1024;
  // How long a closing connection is drained of what the client still sends.
  std::chrono::milliseconds linger{2000};
  std::size_t per_peer = 64;
  // Set from the descriptor limit at start (descriptor_budget).
  std::size_t total = 512;
  // Refused connections draining at once; past that a refusal closes without draining.
  std::size_t lingering = 512;
  // At a stop, how long the requests in progress have to finish and be answered.
  std::chrono::milliseconds stop_bound{10000};

  Clock::duration reply_time(std::size_t bytes) const {
    return reply_floor + std::chrono::milliseconds(bytes * 1000 / reply_bytes_per_second);
  }
};

// Raises the soft limit on open descriptors to the hard one and answers the limits with the
// total and lingering connections fitted into it, `reserved` descriptors kept for SQLite's
// files, the log and the event loops.
ConnectionLimits fit_to_descriptors(ConnectionLimits limits, std::size_t reserved);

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
    const std::string& peer() const { return peer_; }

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

}  // namespace vk::http
