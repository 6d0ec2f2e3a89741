#pragma once
// Bearer tokens: 256 random bits each, handed out at sign-in and stored only as their hash.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "util/instant.hpp"

namespace vk {

struct Caller {
  std::int64_t id = 0;
  std::string email;
  bool administrator = false;
  std::string token_hash;  // of the session the request came with
  // The account's stored rights. An account whose stored fields cannot be read is read-only.
  bool readonly = false;          // may read, and change its own password only
  bool device_read_only = false;  // may not create, change or delete devices
  std::int32_t device_limit = 0;  // above 0: adds a device only while the service holds fewer
  std::int32_t user_limit = 0;    // above 0: adds an account only while there are fewer
};

struct IssuedSession {
  std::string token;
  std::string refresh_token;
  Instant expires;
};

// Stores a new access token for the user. No route takes a refresh token, so the one handed
// out beside it is random text that is stored nowhere and opens nothing. Expired sessions of
// every user are dropped on the way. The token lives `ttl_seconds` from `now`.
IssuedSession issue_session(db::Connection& connection, std::int64_t user_id,
                            std::int64_t ttl_seconds, Instant now);

// The signed-in account of an access token that is known, unexpired, and whose account is
// neither disabled nor past its expiration time at `now`.
std::optional<Caller> check_token(db::Connection& connection, std::string_view token, Instant now);

// Ends every session of the user.
void end_sessions(db::Connection& connection, std::int64_t user_id);

// Ends every session of the user but the one whose token has the given hash.
void end_other_sessions(db::Connection& connection, std::int64_t user_id,
                        const std::string& kept_token_hash);

// Whether an account may sign in or keep using its tokens at this moment.
bool account_usable(bool disabled, const std::optional<std::string>& expiration_time, Instant now);

}  // namespace vk
