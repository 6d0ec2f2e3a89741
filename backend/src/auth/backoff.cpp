// Asio's executor code, inlined here, trips GCC's null-dereference analysis with paths that
// cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "auth/backoff.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "base/ascii.hpp"

namespace vk {
namespace {

namespace asio = boost::asio;

std::string account_key(std::string_view email) {
  // Accounts are keyed in lower case, so "A@x" and "a@x" share one entry; peers are keyed exactly
  // as given.
  return ascii::lowered(email);
}

}  // namespace

SignInBackoff::Attempt::Attempt(Attempt&& other) noexcept
    : owner_(other.owner_), account_(std::move(other.account_)), peer_(std::move(other.peer_)) {
  // The moved-from attempt ends with a null owner, so only the new one releases the slots.
  other.owner_ = nullptr;
}

// An attempt dropped without `succeeded` or `failed` gives its slots back and counts no failure.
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
  // A success clears the failures and the wait on both the account and the peer, then remembers
  // the peer as known for the account.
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

// When a table is full, idle entries whose wait has passed go first; if it is still full, one idle
// entry of any state goes, losing its failure count; if none is idle the table grows past
// kMaxEntries.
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
  // Rounds up, so 1.2 seconds left is reported as 2.
  return std::chrono::ceil<std::chrono::seconds>(entry.until - now);
}

bool SignInBackoff::slot_free(const Entry& entry) {
  // Attempts allowed at once shrink as failures grow: kFreeFailures minus the failures, but never
  // below one.
  return entry.in_flight < std::max(1, kFreeFailures - entry.failures);
}

void SignInBackoff::count_failure(Entry& entry, Clock::time_point now) {
  ++entry.failures;
  // Failures below kFreeFailures cost no wait. At kFreeFailures the wait is kFirstDelay, and it
  // doubles with each further failure (two more give four times kFirstDelay), capped at kMaxDelay;
  // the doublings stop at 16 so the shift cannot overflow.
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
  // When the table is full, a new account evicts whichever entry comes first in the map's order.
  if (known_peers_.size() >= kMaxEntries && !known_peers_.contains(account)) {
    known_peers_.erase(known_peers_.begin());
  }
  auto& peers = known_peers_[account];
  std::erase(peers, peer);
  // The newest peer moves to the front, and the list is cut to kKnownPeers, so the peers used most
  // recently stay known.
  peers.insert(peers.begin(), peer);
  if (peers.size() > kKnownPeers) {
    peers.resize(kKnownPeers);
  }
}

void SignInBackoff::release(const std::string& account, const std::string& peer) {
  --accounts_.at(account).in_flight;
  --peers_.at(peer).in_flight;
  // Every waiter is woken, not just those on this account or peer; each one decides again and
  // returns to waiting if it still may not go.
  for (const auto& wake : wakers_) {
    wake();
  }
}

int SignInBackoff::waiting(std::string_view account) {
  std::lock_guard lock(mutex_);
  const auto found = accounts_.find(account_key(account));
  return found == accounts_.end() ? 0 : found->second.waiting;
}

SignInBackoff::Place::~Place() {
  // A waiter whose coroutine ends while it is queued takes its counts and its waker out of the
  // queue.
  if (queued) {
    std::lock_guard lock(owner.mutex_);
    owner.leave_queue(*this);
  }
}

void SignInBackoff::leave_queue(Place& place) {
  if (place.queued) {
    --accounts_.at(place.account).waiting;
    --peers_.at(place.peer).waiting;
    wakers_.erase(place.waker);
    place.queued = false;
  }
}

// Returns a refusal with its wait, a granted attempt, or a crowded refusal; an empty result tells
// the caller to wait and ask again.
std::optional<SignInBackoff::Admission> SignInBackoff::decide(Place& place, Clock::time_point now,
                                                              const std::function<void()>& wake) {
  Entry& for_account = entry(accounts_, place.account, now);
  Entry& for_peer = entry(peers_, place.peer, now);
  // A peer that once signed in to this account skips the account's wait, though not its own peer
  // wait.
  const auto account_wait =
      known(place.account, place.peer) ? std::chrono::seconds(0) : left(for_account, now);
  if (const auto wait = std::max(account_wait, left(for_peer, now)); wait.count() > 0) {
    leave_queue(place);
    return Admission{std::nullopt, wait, false};
  }
  if (slot_free(for_account) && slot_free(for_peer)) {
    leave_queue(place);
    ++for_account.in_flight;
    ++for_peer.in_flight;
    return Admission{std::optional<Attempt>(Attempt(*this, place.account, place.peer)),
                     std::chrono::seconds(0), false};
  }
  if (!place.queued) {
    // A waiter that is already queued is never turned away as crowded; only a new one is, once
    // either queue holds kMaxWaiting.
    if (for_account.waiting >= kMaxWaiting || for_peer.waiting >= kMaxWaiting) {
      return Admission{std::nullopt, kFirstDelay, true};
    }
    ++for_account.waiting;
    ++for_peer.waiting;
    place.waker = wakers_.insert(wakers_.end(), wake);
    place.queued = true;
  }
  return std::nullopt;
}

asio::awaitable<SignInBackoff::Admission> SignInBackoff::admit(std::string_view account,
                                                               std::string_view peer,
                                                               const TimeSource& time) {
  const std::string account_entry = account_key(account);
  const std::string peer_entry(peer);
  const auto executor = co_await asio::this_coro::executor;
  // The timer is shared so the posted cancel keeps it alive even after this coroutine has gone.
  const auto timer = std::make_shared<asio::steady_timer>(executor);
  // A freed slot cancels the wait on the waiter's own executor: it runs after the waiter has
  // begun to wait, since the waiter decides and begins in one handler.
  const std::function<void()> wake = [executor, timer] {
    asio::post(executor, [timer] { timer->cancel(); });
  };
  const auto deadline = Clock::now() + kMaxQueueWait;
  Place place{*this, account_entry, peer_entry};
  // Each pass decides under the lock, then waits until a wake cancels the timer (an error code) or
  // the deadline passes (no error).
  for (;;) {
    std::unique_lock lock(mutex_);
    std::optional<Admission> decided = decide(place, time.steady_now(), wake);
    lock.unlock();
    if (decided) {
      co_return std::move(*decided);
    }
    // The deadline is fixed before the loop, so the wakes never extend the total queueing beyond
    // kMaxQueueWait.
    timer->expires_at(deadline);
    const auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      co_return Admission{std::nullopt, kFirstDelay, true};  // the queue took too long
    }
  }
}

}  // namespace vk
