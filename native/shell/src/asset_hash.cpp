/*
 * Builds a minimal perfect hash by hash and displace. Keys are bucketed with a seeded asset_hash,
 * then each bucket, fullest first, gets the smallest displacement that sends all its keys to free
 * slots through perfect_slot. Seeds 1 to 999 are tried in turn, and nullopt means none worked.
 */
#include "shell/asset_hash.hpp"

#include <algorithm>

namespace shell {

std::optional<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
  const std::size_t n = keys.size();
  if (n == 0) {
    // No keys gives seed 0 with one zero displacement, so the table is never empty.
    return PerfectHash{0, {0}};
  }
  // As many buckets as keys, and slots run from 0 to n-1, so a success gives every key a slot of
  // its own.
  const std::size_t bucket_count = n;
  for (std::uint64_t seed = 1; seed < 1000; ++seed) {
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
      buckets[asset_hash(keys[i], seed) % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) {
      order[b] = b;
    }
    // Fullest buckets first: they are the hardest to place.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return buckets[a].size() > buckets[b].size();
    });

    PerfectHash hash{seed, std::vector<std::uint32_t>(bucket_count, 0)};
    std::vector<bool> taken(n, false);
    bool placed_all = true;
    for (std::size_t b : order) {
      // Buckets are sorted by size, so the first empty one means all the rest are empty too.
      if (buckets[b].empty()) {
        break;
      }
      bool placed = false;
      // Up to 100000 displacements per bucket; a bucket that fits none abandons this seed and the
      // next one is tried.
      for (std::uint32_t d = 0; d < 100000 && !placed; ++d) {
        hash.displacements[b] = d;
        std::vector<std::size_t> slots;
        bool clash = false;
        for (std::size_t key : buckets[b]) {
          const std::size_t slot = perfect_slot(keys[key], seed, hash.displacements, n);
          // A slot clashes when an earlier bucket took it or another key of this same bucket
          // landed there.
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            clash = true;
            break;
          }
          slots.push_back(slot);
        }
        if (!clash) {
          for (std::size_t slot : slots) {
            taken[slot] = true;
          }
          placed = true;
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) {
      return hash;
    }
  }
  return std::nullopt;
}

}  // namespace shell
