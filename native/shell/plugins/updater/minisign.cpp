/*
 * Parses Minisign public keys and checks Minisign signature files with libsodium. The key and the
 * signature may each come as the file's text or as the Base64 of that text. Either way, lines_of
 * splits it into non-blank lines and from_base64 decodes the lines that hold Base64.
 * minisign_verify checks in a fixed order: the key id first, then the signature over the
 * downloaded bytes, then the global signature over the trusted comment. It stops at the first
 * failure and returns it as text.
 */
#include "plugins/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace shell::plugins {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The buffer is sized to the input, which is never shorter than what it decodes to. Decoding fails
// unless every input character is consumed, so trailing text or an embedded newline rejects the
// whole input. On success the buffer is cut to the decoded length.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Lines end at CR or LF; blank lines are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto at = text.find_first_of("\r\n");
    if (at != 0) {
      lines.push_back(text.substr(0, at));
    }
    if (at == std::string_view::npos) {
      break;
    }
    text.remove_prefix(at + 1);
  }
  return lines;
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = n; i-- > 0;) {  // shown as minisign shows it: little-endian
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

const std::uint8_t* bytes_of(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The static is initialised on the first call only, and C++ makes that thread-safe. A failed
// sodium_init is remembered, so every later check fails the same way.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// Text that does not start with the marker is decoded as Base64 and kept only if the decoded text
// starts with the marker. A bare key line, which is itself Base64, therefore passes through
// unchanged.
vk::Expected<MinisignKey> MinisignKey::parse(std::string_view text) {
  std::string file(text);
  if (!text.starts_with(kUntrusted)) {
    if (auto decoded = from_base64(text); decoded && decoded->starts_with(kUntrusted)) {
      file = std::move(*decoded);
    }
  }
  const auto lines = lines_of(file);
  if (lines.empty()) {
    return vk::Failure{"the update public key is empty"};
  }
  const auto key_line = lines.size() >= 2 && lines[0].starts_with(kUntrusted) ? lines[1] : lines[0];
  const auto raw = from_base64(key_line);
  // 42 bytes is 2 for "Ed", then 8 for the id at offset 2, then 32 for the key at offset 10, which
  // are the offsets the memcpy calls read.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
    return vk::Failure{"the update public key is not a Minisign public key"};
  }
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, key.id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

vk::Expected<void> minisign_verify(const MinisignKey& key, std::string_view signature,
                                   std::string_view bytes) {
  if (!sodium_ready()) {
    return vk::Failure{"the signature check cannot start (libsodium failed to initialise)"};
  }
  std::string file(signature);
  if (!signature.starts_with(kUntrusted)) {
    const auto decoded = from_base64(signature);
    if (!decoded) {
      return vk::Failure{"the update signature is neither a Minisign signature nor its Base64"};
    }
    file = *decoded;
  }
  const auto lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return vk::Failure{"the update signature is not a Minisign signature file"};
  }
  const auto sig = from_base64(lines[1]);
  // 74 bytes is the two-byte algorithm, the 8-byte key id from offset 2 and the 64-byte detached
  // signature from offset 10.
  if (!sig || sig->size() != 74) {
    return vk::Failure{"the update signature has the wrong length"};
  }
  const auto algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return vk::Failure{"the update signature uses an unknown algorithm"};
  }
  const auto* key_id = bytes_of(*sig) + 2;
  if (std::memcmp(key_id, key.id.data(), key.id.size()) != 0) {
    return vk::Failure{"the update was signed with another key (key id " + hex(key_id, 8) +
                       ", expected " + hex(key.id.data(), key.id.size()) + ")"};
  }
  const auto* detached = bytes_of(*sig) + 10;
  int verified = -1;
  // The prehashed form verifies against the 64-byte generichash of the bytes, computed without a
  // key. The legacy form verifies against the bytes themselves.
  if (algorithm == "ED") {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes_of(bytes), bytes.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(detached, hash.data(), hash.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(detached, bytes_of(bytes), bytes.size(), key.key.data());
  }
  if (verified != 0) {
    return vk::Failure{"the update's signature does not match the downloaded file"};
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment's text, so
  // an edited comment fails here even when the file's signature held.
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    return vk::Failure{"the update signature's global signature has the wrong length"};
  }
  std::string signed_part(sig->substr(10, 64));
  signed_part += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_part), signed_part.size(),
                                  key.key.data()) != 0) {
    return vk::Failure{"the update signature's trusted comment does not verify"};
  }
  return {};
}

}  // namespace shell::plugins
