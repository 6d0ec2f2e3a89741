#pragma once
// Wrong passwords, counted by account and by peer address: those of the sign-in and those of
// the change of password alike. The first few failures in a row cost nothing; each later one
// makes that account or address wait a delay that doubles with every failure, up to a cap. A
// success ends the count for its account and address.
//
// Only failures count. So that guesses sent at once get no more tries than guesses sent in
// turn, an account or address verifies no more attempts at once than it has free failures
// left (one once they are spent); the others wait for a verdict, which may put them in the
// back-off. That wait is a timer of the caller's event loop: it holds no thread. An address that
// proved the account's password is held by its own count only, not by the account's, so that a
// stranger's guesses elsewhere do not lock the owner out.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/time_source.hpp"

namespace vk {

class SignInBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kFirstDelay{1};
  static constexpr std::chrono::seconds kMaxDelay{300};
  // Entries kept at most per table; beyond it, idle ones no longer waiting are forgotten first.
  static constexpr std::size_t kMaxEntries = 10'000;
  // An attempt waits this long at most for one in flight to end (less than the host's 10 s
  // sign-in time-out), and no more than this many wait at once per account or address:
  // each waiting one holds a connection.
  static constexpr std::chrono::milliseconds kMaxQueueWait{8'000};
  static constexpr int kMaxWaiting = 16;
  // Addresses remembered per account as having signed in to it, the latest first.
  static constexpr std::size_t kKnownPeers = 4;

  // One admitted attempt: it holds its slots until it is given a verdict or destroyed. One
  // destroyed without a verdict (a database failure, say) counts for nothing.
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    Attempt(const Attempt&) = delete;
    ~Attempt();
    void succeeded();
    void failed(Clock::time_point now);

   private:
    friend class SignInBackoff;
    Attempt(SignInBackoff& owner, std::string account, std::string peer)
        : owner_(&owner), account_(std::move(account)), peer_(std::move(peer)) {}
    SignInBackoff* owner_;
    std::string account_;
    std::string peer_;
  };

  struct Admission {
    std::optional<Attempt> attempt;  // nothing: refused
    // How long the account or the address must still wait.
    std::chrono::seconds wait{0};
    // Refused because too many attempts of the account or the address were waiting already.
    bool crowded = false;
  };

  // Admits an attempt of the account (an e-mail in any letter case) from the address, waiting
  // for a free slot when others are being verified; the back-off is read on `time`. The wait
  // is a timer on the caller's executor, which must run one handler at a time (an event loop):
  // a slot freed on another thread wakes it through that executor.
  boost::asio::awaitable<Admission> admit(std::string_view account, std::string_view peer,
                                          const TimeSource& time);

  // How many attempts of the account wait for a slot at this moment.
  int waiting(std::string_view account);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point until{};
    int in_flight = 0;
    int waiting = 0;
  };
  using Table = std::unordered_map<std::string, Entry>;
  using Wakers = std::list<std::function<void()>>;

  // One attempt's place in the queue of its account and address while it waits for a slot.
  struct Place {
    SignInBackoff& owner;
    const std::string& account;
    const std::string& peer;
    bool queued = false;
    Wakers::iterator waker{};
    ~Place();
  };

  static Entry& entry(Table& table, const std::string& key, Clock::time_point now);
  static std::chrono::seconds left(const Entry& entry, Clock::time_point now);
  static bool slot_free(const Entry& entry);
  static void count_failure(Entry& entry, Clock::time_point now);
  // Under the mutex: the admission, or nothing while the place must wait for a slot (it is
  // queued, `wake` called each time a slot is freed).
  std::optional<Admission> decide(Place& place, Clock::time_point now,
                                  const std::function<void()>& wake);
  void leave_queue(Place& place);
  bool known(const std::string& account, const std::string& peer) const;
  void remember(const std::string& account, const std::string& peer);
  // Gives back the attempt's slots and wakes those waiting for one.
  void release(const std::string& account, const std::string& peer);

  std::mutex mutex_;
  Wakers wakers_;
  Table accounts_;
  Table peers_;
  std::unordered_map<std::string, std::vector<std::string>> known_peers_;
};

}  // namespace vk
