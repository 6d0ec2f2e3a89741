#include "shell/embedded_assets.hpp"

#include <array>

#include <brotli/decode.h>

#include "shell/asset_hash.hpp"

namespace shell {

std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stored) {
  constexpr std::size_t kChunk = 4096;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) {
    return std::nullopt;
  }
  Bytes out;
  out.reserve(stored.size());
  std::array<std::uint8_t, kChunk> buffer{};
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // Feed at most one chunk of input at a time.
    std::size_t available_in = std::min(kChunk, stored.size() - offset);
    const std::uint8_t* next_in = stored.data() + offset;
    const std::size_t given = available_in;
    do {
      std::size_t available_out = buffer.size();
      std::uint8_t* next_out = buffer.data();
      result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.insert(out.end(), buffer.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += given - available_in;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || offset >= stored.size()) {
      break;
    }
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> EmbeddedAssets::find_asset(std::string_view key) const {
  if (entries_.empty() || displacements_.empty()) {
    return std::nullopt;
  }
  const AssetEntry& entry = entries_[perfect_slot(key, seed_, displacements_, entries_.size())];
  if (entry.path != key) {
    return std::nullopt;
  }
  return brotli_decompress(entry.stored);
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view) const {
  // No page has hashes of its own; every page gets the table's.
  return {script_hashes_.begin(), script_hashes_.end()};
}

}  // namespace shell
