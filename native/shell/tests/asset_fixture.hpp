/*
 * Test helpers that build an in-memory EmbeddedAssets table from maps of paths to bytes. brotli
 * compresses a text with the library's default quality and window. AssetFixture takes the keys and
 * streams in map order, builds a perfect hash over the keys, and puts each entry in the slot
 * perfect_slot gives it. It then hands the entries, seed and displacements to EmbeddedAssets.
 * of_texts compresses each text and records its plain size; text_of turns decoded bytes back into
 * a string.
 */
#pragma once

#include <brotli/encode.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/asset_hash.hpp"
#include "shell/embedded_assets.hpp"

namespace shell::testing {

inline std::vector<std::uint8_t> brotli(const std::string& text) {
  // Sized with the encoder's bound for this input length, so any text fits the buffer.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        out.data());
  // size now holds the bytes actually written, so the vector is cut down to the stream itself.
  out.resize(size);
  return out;
}

// An embedded table built in memory the way the embedder lays it out.
class AssetFixture {
 public:
  // plain_sizes: what each stream decodes to, as the embedder records it (0: unknown).
  explicit AssetFixture(const std::map<std::string, std::vector<std::uint8_t>>& stored,
                        const std::map<std::string, std::size_t>& plain_sizes = {}) {
    for (const auto& [path, bytes] : stored) {
      keys_.push_back(path);
      streams_.push_back(bytes);
    }
    hash_ = *build_perfect_hash(keys_);
    entries_.resize(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      // entries_ is indexed by slot rather than by map order, so a lookup that computes a key's
      // slot finds that key's entry there.
      const std::size_t slot =
          perfect_slot(keys_[i], hash_.seed, hash_.displacements, keys_.size());
      // Paths not in plain_sizes get 0, which the table reads as an unknown size.
      const auto size = plain_sizes.find(keys_[i]);
      entries_[slot] = AssetEntry{keys_[i], streams_[i],
                                  size == plain_sizes.end() ? std::size_t{0} : size->second};
    }
    assets_ = std::make_unique<EmbeddedAssets>(entries_, hash_.seed, hash_.displacements,
                                               std::span<const std::string_view>());
  }

  static AssetFixture of_texts(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::vector<std::uint8_t>> stored;
    std::map<std::string, std::size_t> sizes;
    for (const auto& [path, text] : files) {
      stored[path] = brotli(text);
      sizes[path] = text.size();
    }
    return AssetFixture(stored, sizes);
  }

  const EmbeddedAssets& assets() const { return *assets_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  PerfectHash hash_;
  std::vector<AssetEntry> entries_;
  std::unique_ptr<EmbeddedAssets> assets_;
};

inline std::string text_of(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace shell::testing
