#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace shell::plugins {

// A Minisign public key: its 8-byte id and the Ed25519 key.
struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};

  // From the Base64 of a public-key file (comment line, key line), from the key file's
  // text itself, or from its key line alone.
  static vk::Expected<MinisignKey> parse(std::string_view text);
};

// Checks a Minisign signature file (its text, or the Base64 of it) over exactly these
// bytes: the legacy form "Ed" over the bytes and the prehashed form "ED" over their
// BLAKE2b-512 hash, the key id first, then the global signature over the signature and the
// trusted comment. Nothing when the signature holds, else what is wrong.
vk::Expected<void> minisign_verify(const MinisignKey& key, std::string_view signature,
                                   std::string_view bytes);

}  // namespace shell::plugins
