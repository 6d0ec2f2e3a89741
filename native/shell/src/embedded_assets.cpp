#include "shell/embedded_assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "shell/asset_hash.hpp"

namespace shell {

std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stored,
                                       std::size_t size_hint) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) {
    return std::nullopt;
  }
  // Decode straight into the result, growing it as needed: going through a small
  // bounce buffer costs a copy of every byte and many more decoder calls. One byte
  // more than the hint lets a right hint finish in a single call.
  Bytes out(size_hint > 0 ? size_hint + 1 : std::max<std::size_t>(stored.size() * 4, 4096));
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t produced = 0;
  BrotliDecoderResult result;
  while (true) {
    std::size_t available_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    produced = static_cast<std::size_t>(next_out - out.data());
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      break;
    }
    out.resize(out.size() * 2);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  out.resize(produced);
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
  return brotli_decompress(entry.stored, entry.plain_size);
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view) const {
  // No page has hashes of its own; every page gets the table's.
  return {script_hashes_.begin(), script_hashes_.end()};
}

}  // namespace shell
