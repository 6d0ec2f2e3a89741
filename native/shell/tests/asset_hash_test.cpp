/*
 * Checks that build_perfect_hash gives, for each key set tried, a seed and displacements under
 * which perfect_slot sends every key to its own slot below the key count. expect_perfect collects
 * the slots in a set, so two keys that collide leave the set smaller than the key count.
 */
#include "shell/asset_hash.hpp"

#include <set>

#include <gtest/gtest.h>

namespace {

void expect_perfect(const std::vector<std::string>& keys) {
  const auto hash = shell::build_perfect_hash(keys);
  ASSERT_TRUE(hash) << keys.size() << " keys";
  std::set<std::size_t> slots;
  for (const auto& key : keys) {
    const std::size_t slot = shell::perfect_slot(key, hash->seed, hash->displacements, keys.size());
    EXPECT_LT(slot, keys.size());
    slots.insert(slot);
  }
  EXPECT_EQ(slots.size(), keys.size());
}

TEST(PerfectHash, GivesEveryKeyItsOwnSlot) {
  expect_perfect({"/index.html"});
  expect_perfect({"/index.html", "/assets/index-TqGn9pjF.js", "/assets/index-DyKMOsWC.css",
                  "/assets/icon-D9BhSaZd.png", "/icon.png", "/icon/marker.svg", "/icon/Car.png",
                  "/icon/Bike.png", "/icon/Boat.png", "/icon/Cargo.png", "/icon/Truck.png",
                  "/icon/Car.png_Zone.Identifier", "/icon/Bike.png_Zone.Identifier",
                  "/icon/Boat.png_Zone.Identifier", "/icon/Cargo.png_Zone.Identifier",
                  "/icon/Truck.png_Zone.Identifier", "/favicon.svg", "/logo.svg"});
  // Generated sets of 2, 17, 64 and 500 names that differ only in a number add larger and
  // near-alike key sets to the real-looking one above.
  for (std::size_t n : {2u, 17u, 64u, 500u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) {
      keys.push_back("/assets/file-" + std::to_string(i) + ".js");
    }
    expect_perfect(keys);
  }
}

}  // namespace
