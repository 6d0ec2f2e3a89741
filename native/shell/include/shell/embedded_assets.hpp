#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/assets.hpp"

namespace shell {

// Decompresses one Brotli stream; none when it is not a valid stream. size_hint,
// when right, lets the output be allocated once.
std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stored,
                                       std::size_t size_hint = 0);

// The asset table the build embeds: entries in perfect-hash slot order, so a
// lookup is one hash and one comparison of the path.
class EmbeddedAssets final : public Assets {
 public:
  EmbeddedAssets(std::span<const AssetEntry> entries, std::uint64_t seed,
                 std::span<const std::uint32_t> displacements,
                 std::span<const std::string_view> script_hashes)
      : entries_(entries),
        seed_(seed),
        displacements_(displacements),
        script_hashes_(script_hashes) {}

  std::optional<Bytes> find_asset(std::string_view key) const override;
  std::span<const AssetEntry> asset_entries() const override { return entries_; }
  std::vector<std::string> script_hashes(std::string_view page_key) const override;

 private:
  std::span<const AssetEntry> entries_;
  std::uint64_t seed_;
  std::span<const std::uint32_t> displacements_;
  std::span<const std::string_view> script_hashes_;
};

}  // namespace shell
