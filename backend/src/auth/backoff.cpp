#include "auth/backoff.hpp"

#include <algorithm>

namespace vk {
namespace {

std::string account_key(std::string_view email) {
  std::string key(email);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return key;
}

}  // namespace

std::chrono::seconds SignInBackoff::left(const Table& table, const std::string& key,
                                         Clock::time_point now) {
  const auto found = table.find(key);
  if (found == table.end() || found->second.until <= now) {
    return std::chrono::seconds(0);
  }
  return std::chrono::ceil<std::chrono::seconds>(found->second.until - now);
}

void SignInBackoff::count_failure(Table& table, std::string key, Clock::time_point now) {
  if (table.size() >= kMaxEntries && table.find(key) == table.end()) {
    std::erase_if(table, [now](const auto& entry) { return entry.second.until <= now; });
    if (table.size() >= kMaxEntries) {
      table.erase(table.begin());
    }
  }
  Entry& entry = table[std::move(key)];
  ++entry.failures;
  if (entry.failures >= kFreeFailures) {
    const int doublings = std::min(entry.failures - kFreeFailures, 16);
    entry.until = now + std::min<std::chrono::seconds>(kFirstDelay * (1 << doublings), kMaxDelay);
  }
}

std::chrono::seconds SignInBackoff::admit(std::string_view account, std::string_view peer,
                                          Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::string account_entry = account_key(account);
  std::string peer_entry(peer);
  const auto wait = std::max(left(accounts_, account_entry, now), left(peers_, peer_entry, now));
  if (wait.count() == 0) {
    count_failure(accounts_, std::move(account_entry), now);
    count_failure(peers_, std::move(peer_entry), now);
  }
  return wait;
}

void SignInBackoff::succeeded(std::string_view account, std::string_view peer) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account_key(account));
  peers_.erase(std::string(peer));
}

}  // namespace vk
