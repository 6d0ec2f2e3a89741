/*
 * Issues, checks and ends bearer sessions kept in the sessions table. Each token is 32 random
 * bytes written as 64 hex characters. Only its BLAKE2b digest is stored and looked up, so
 * issue_session and check_token must hash alike. check_token joins the session to its user and
 * reads the rights out of the profile JSON, refusing any account that account_usable rejects. The
 * Caller keeps the digest so that end_other_sessions can spare the session a request came with.
 */
#include "auth/sessions.hpp"

#include <sodium.h>

#include <array>

namespace vk {
namespace {

constexpr std::size_t kTokenBytes = 32;

std::string random_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Two characters per byte plus the NUL that sodium_bin2hex writes: 65 bytes for 32, of which the
  // first 64 are returned.
  std::array<char, kTokenBytes * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  // The raw bytes are wiped from the stack once their hex form exists.
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(hex.data(), kTokenBytes * 2);
}

// Tokens carry 256 random bits, so one unsalted BLAKE2b pass is enough to keep the stored
// form useless to whoever reads the database.
std::string token_hash(std::string_view token) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  // The digest's raw bytes (crypto_generichash_BYTES, 32), bound as a blob and never as text.
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace

bool account_usable(bool disabled, const std::optional<std::string>& expiration_time, Instant now) {
  if (disabled) {
    return false;
  }
  if (expiration_time) {
    const auto expires = parse_instant(*expiration_time);
    // An expiration at exactly `now` already counts as passed.
    if (expires && *expires <= now) {
      return false;
    }
  }
  return true;
}

IssuedSession issue_session(db::Connection& connection, std::int64_t user_id,
                            std::int64_t ttl_seconds, Instant now) {
  // Whole seconds, rounded up, so that a token lives at least its full lifetime.
  const std::int64_t start = now.seconds + (now.nanos > 0 ? 1 : 0);
  // For example, now 100.5 s and ttl 3600 give start 101 and expiry 3701.
  IssuedSession issued{random_token(), random_token(), Instant{start + ttl_seconds, 0}};
  db::Transaction transaction(connection, db::Transaction::Kind::Write);
  // The purge and the insert share one write transaction, so they commit or roll back together.
  connection.prepare("DELETE FROM sessions WHERE expires_at <= ?1").bind(1, now.seconds).run();
  auto insert = connection.prepare(
      "INSERT INTO sessions(token_hash, user_id, kind, expires_at) VALUES (?1, ?2, ?3, ?4)");
  insert.bind_blob(1, token_hash(issued.token))
      .bind(2, user_id)
      .bind(3, "access")
      .bind(4, issued.expires.seconds)
      .run();
  transaction.commit();
  return issued;
}

std::optional<Caller> check_token(db::Connection& connection, std::string_view token, Instant now) {
  // Anything but 64 characters is refused without hashing or querying.
  if (token.size() != kTokenBytes * 2) {
    return std::nullopt;
  }
  auto query = connection.prepare(
      "SELECT u.id, u.email, u.administrator, u.disabled, u.expiration_time,"
      " json_valid(u.profile),"
      " CASE WHEN json_valid(u.profile) THEN json_extract(u.profile, '$.readonly') END,"
      " CASE WHEN json_valid(u.profile) THEN json_extract(u.profile, '$.deviceReadOnly') END,"
      " CASE WHEN json_valid(u.profile) THEN json_extract(u.profile, '$.deviceLimit') END,"
      " CASE WHEN json_valid(u.profile) THEN json_extract(u.profile, '$.userLimit') END"
      " FROM sessions s JOIN users u ON u.id = s.user_id"
      " WHERE s.token_hash = ?1 AND s.kind = 'access' AND s.expires_at > ?2");
  query.bind_blob(1, token_hash(token)).bind(2, now.seconds);
  if (!query.step()) {
    return std::nullopt;
  }
  if (!account_usable(query.int64(3) != 0, query.optional_text(4), now)) {
    return std::nullopt;
  }
  // NULL, which the CASE columns also give for an unreadable profile or a missing key, reads as 0.
  const auto number = [&](int column) {
    return query.is_null(column) ? 0 : static_cast<std::int32_t>(query.int64(column));
  };
  Caller caller{query.int64(0), query.text(1), query.int64(2) != 0, token_hash(token)};
  // Column 5 is 0 when the profile is not valid JSON. That makes the caller read-only even if no
  // readonly flag is set.
  caller.readonly = query.int64(5) == 0 || number(6) != 0;
  caller.device_read_only = number(7) != 0;
  caller.device_limit = number(8);
  caller.user_limit = number(9);
  return caller;
}

void end_sessions(db::Connection& connection, std::int64_t user_id) {
  connection.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, user_id).run();
}

void end_other_sessions(db::Connection& connection, std::int64_t user_id,
                        const std::string& kept_token_hash) {
  connection.prepare("DELETE FROM sessions WHERE user_id = ?1 AND token_hash IS NOT ?2")
      .bind(1, user_id)
      .bind_blob(2, kept_token_hash)
      .run();
}

}  // namespace vk
