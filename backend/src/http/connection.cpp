/*
 * Fits connection counts into the process's descriptor limit, and counts open connections per peer
 * under a mutex. Each admitted connection is held by a Ticket that gives its count back when
 * destroyed.
 */
#include "http/connection.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace vk::http {

ConnectionLimits fit_to_descriptors(ConnectionLimits limits, std::size_t reserved) {
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
    return limits;
  }
  // An unlimited hard limit is still bounded by the kernel's per-process maximum.
  constexpr rlim_t kMost = 1 << 20;
  const rlim_t wanted = std::min<rlim_t>(descriptors.rlim_max, kMost);
  if (descriptors.rlim_cur < wanted) {
    rlimit raised = descriptors;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      descriptors = raised;
    }
  }
  const auto soft = static_cast<std::size_t>(std::min<rlim_t>(descriptors.rlim_cur, kMost));
  // With a soft limit of 1024 and 64 reserved, room is 960, lingering 120 and total 840. When the
  // limit barely covers the reserve, room falls back to 16, giving 2 lingering and 14 total.
  const std::size_t room = soft > reserved + 16 ? soft - reserved : 16;
  limits.lingering = std::min<std::size_t>(512, room / 8);
  limits.total = room - limits.lingering;
  return limits;
}

PeerTable::Ticket::~Ticket() {
  if (table_ == nullptr) {
    return;
  }
  std::lock_guard lock(table_->mutex_);
  const auto found = table_->open_.find(peer_);
  // A moved-from Ticket has a null table, so each admission is counted down once. A peer's entry
  // is erased when its count reaches zero.
  if (found != table_->open_.end() && --found->second == 0) {
    table_->open_.erase(found);
  }
}

std::optional<PeerTable::Ticket> PeerTable::admit(const std::string& peer) {
  std::lock_guard lock(mutex_);
  std::size_t& open = open_[peer];
  if (open >= per_peer_) {
    return std::nullopt;
  }
  ++open;
  return Ticket(*this, peer);
}

}  // namespace vk::http
