#include "auth/backoff.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace vk {
namespace {

std::string account_key(std::string_view email) {
  return ascii::lowered(email);
}

}  // namespace

SignInBackoff::Attempt::Attempt(Attempt&& other) noexcept
    : owner_(other.owner_), account_(std::move(other.account_)), peer_(std::move(other.peer_)) {
  other.owner_ = nullptr;
}

SignInBackoff::Attempt::~Attempt() {
  if (owner_ != nullptr) {
    std::lock_guard lock(owner_->mutex_);
    owner_->release(account_, peer_);
  }
}

void SignInBackoff::Attempt::succeeded() {
  if (owner_ == nullptr) {
    return;
  }
  std::lock_guard lock(owner_->mutex_);
  owner_->release(account_, peer_);
  for (Entry* entry : {&owner_->accounts_.at(account_), &owner_->peers_.at(peer_)}) {
    entry->failures = 0;
    entry->until = {};
  }
  owner_->remember(account_, peer_);
  owner_ = nullptr;
}

void SignInBackoff::Attempt::failed(Clock::time_point now) {
  if (owner_ == nullptr) {
    return;
  }
  std::lock_guard lock(owner_->mutex_);
  owner_->release(account_, peer_);
  count_failure(owner_->accounts_.at(account_), now);
  count_failure(owner_->peers_.at(peer_), now);
  owner_ = nullptr;
}

SignInBackoff::Entry& SignInBackoff::entry(Table& table, const std::string& key,
                                           Clock::time_point now) {
  if (const auto found = table.find(key); found != table.end()) {
    return found->second;
  }
  if (table.size() >= kMaxEntries) {
    // An entry that an attempt holds or waits on stays: its slots are counted in it.
    const auto idle = [](const Entry& e) { return e.in_flight == 0 && e.waiting == 0; };
    std::erase_if(table,
                  [&](const auto& item) { return idle(item.second) && item.second.until <= now; });
    if (table.size() >= kMaxEntries) {
      const auto victim = std::find_if(table.begin(), table.end(),
                                       [&](const auto& item) { return idle(item.second); });
      if (victim != table.end()) {
        table.erase(victim);
      }
    }
  }
  return table[key];
}

std::chrono::seconds SignInBackoff::left(const Entry& entry, Clock::time_point now) {
  if (entry.until <= now) {
    return std::chrono::seconds(0);
  }
  return std::chrono::ceil<std::chrono::seconds>(entry.until - now);
}

bool SignInBackoff::slot_free(const Entry& entry) {
  return entry.in_flight < std::max(1, kFreeFailures - entry.failures);
}

void SignInBackoff::count_failure(Entry& entry, Clock::time_point now) {
  ++entry.failures;
  if (entry.failures >= kFreeFailures) {
    const int doublings = std::min(entry.failures - kFreeFailures, 16);
    entry.until = now + std::min<std::chrono::seconds>(kFirstDelay * (1 << doublings), kMaxDelay);
  }
}

bool SignInBackoff::known(const std::string& account, const std::string& peer) const {
  const auto found = known_peers_.find(account);
  return found != known_peers_.end() &&
         std::find(found->second.begin(), found->second.end(), peer) != found->second.end();
}

void SignInBackoff::remember(const std::string& account, const std::string& peer) {
  if (known_peers_.size() >= kMaxEntries && !known_peers_.contains(account)) {
    known_peers_.erase(known_peers_.begin());
  }
  auto& peers = known_peers_[account];
  std::erase(peers, peer);
  peers.insert(peers.begin(), peer);
  if (peers.size() > kKnownPeers) {
    peers.resize(kKnownPeers);
  }
}

void SignInBackoff::release(const std::string& account, const std::string& peer) {
  --accounts_.at(account).in_flight;
  --peers_.at(peer).in_flight;
  slot_freed_.notify_all();
}

int SignInBackoff::waiting(std::string_view account) {
  std::lock_guard lock(mutex_);
  const auto found = accounts_.find(account_key(account));
  return found == accounts_.end() ? 0 : found->second.waiting;
}

SignInBackoff::Admission SignInBackoff::admit(std::string_view account, std::string_view peer,
                                              const TimeSource& time) {
  const std::string account_entry = account_key(account);
  const std::string peer_entry(peer);
  std::unique_lock lock(mutex_);
  const auto deadline = Clock::now() + kMaxQueueWait;
  bool queued = false;
  const auto leave_queue = [&] {
    if (queued) {
      --accounts_.at(account_entry).waiting;
      --peers_.at(peer_entry).waiting;
      queued = false;
    }
  };
  for (;;) {
    const auto now = time.steady_now();
    Entry& for_account = entry(accounts_, account_entry, now);
    Entry& for_peer = entry(peers_, peer_entry, now);
    const auto account_wait =
        known(account_entry, peer_entry) ? std::chrono::seconds(0) : left(for_account, now);
    if (const auto wait = std::max(account_wait, left(for_peer, now)); wait.count() > 0) {
      leave_queue();
      return Admission{std::nullopt, wait, false};
    }
    if (slot_free(for_account) && slot_free(for_peer)) {
      leave_queue();
      ++for_account.in_flight;
      ++for_peer.in_flight;
      return Admission{std::optional<Attempt>(Attempt(*this, account_entry, peer_entry)),
                       std::chrono::seconds(0), false};
    }
    if (!queued) {
      if (for_account.waiting >= kMaxWaiting || for_peer.waiting >= kMaxWaiting) {
        return Admission{std::nullopt, kFirstDelay, true};
      }
      ++for_account.waiting;
      ++for_peer.waiting;
      queued = true;
    }
    if (slot_freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      leave_queue();
      return Admission{std::nullopt, kFirstDelay, true};
    }
  }
}

}  // namespace vk
