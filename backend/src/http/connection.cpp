#include "http/connection.hpp"

namespace vk::http {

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
    return std::nullopt;
  }
  ++open;
  return Ticket(*this, peer);
}

}  // namespace vk::http
