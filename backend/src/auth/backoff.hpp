#pragma once
// Failed sign-ins, counted by account and by peer address. The first few failures in a row
// cost nothing; each later one makes that account or address wait a delay that doubles with
// every failure, up to a cap. A success ends the count for its account and address.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vk {

class SignInBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kFirstDelay{1};
  static constexpr std::chrono::seconds kMaxDelay{300};
  // Entries kept at most per table; beyond it, those no longer waiting are forgotten first.
  static constexpr std::size_t kMaxEntries = 10'000;

  // How long the account (an e-mail in any letter case) or the address must still wait before
  // it may try again. Zero admits the attempt, which counts as a failure until `succeeded`
  // says otherwise: attempts in flight at once are counted before any of them is verified.
  std::chrono::seconds admit(std::string_view account, std::string_view peer,
                             Clock::time_point now);
  void succeeded(std::string_view account, std::string_view peer);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point until{};
  };
  using Table = std::unordered_map<std::string, Entry>;

  static void count_failure(Table& table, std::string key, Clock::time_point now);
  static std::chrono::seconds left(const Table& table, const std::string& key,
                                   Clock::time_point now);

  std::mutex mutex_;
  Table accounts_;
  Table peers_;
};

}  // namespace vk
