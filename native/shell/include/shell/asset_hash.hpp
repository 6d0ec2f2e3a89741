#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Seeded 64-bit hash of an asset key (FNV-1a, then a finaliser so that nearby
// seeds give unrelated values). The embedder and the lookup must agree on it.
constexpr std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// A perfect hash for one fixed set of keys: the first hash picks a bucket, the
// bucket's displacement picks the slot. Every key gets its own slot.
struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
};

constexpr std::size_t perfect_slot(std::string_view key, std::uint64_t seed,
                                   std::span<const std::uint32_t> displacements,
                                   std::size_t slots) {
  const std::size_t bucket = asset_hash(key, seed) % displacements.size();
  const std::uint64_t second = seed ^ (0x9e3779b97f4a7c15ull * (displacements[bucket] + 1ull));
  return asset_hash(key, second) % slots;
}

// Finds a seed and displacements that place the keys in distinct slots 0..n-1.
// Keys must be distinct; none when that fails (it does not for sane sets).
std::optional<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

}  // namespace shell
