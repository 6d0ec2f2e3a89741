// Decompression throughput of the embedded front end's main script, as the shell
// serves it (resolve_asset: lookup plus Brotli decoding into a fresh buffer).
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "config/application_context.hpp"

namespace {

std::string largest_script() {
  std::string best;
  std::size_t best_size = 0;
  for (const auto& entry : vk::config::embedded_assets().asset_entries()) {
    if (entry.path.ends_with(".js") && entry.stored.size() > best_size) {
      best = entry.path;
      best_size = entry.stored.size();
    }
  }
  return best;
}

void BM_ResolveMainScript(benchmark::State& state) {
  const std::string path = largest_script();
  const auto& assets = vk::config::embedded_assets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto resolved = shell::resolve_asset(assets, path);
    bytes += resolved->bytes.size();
    benchmark::DoNotOptimize(resolved);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(path);
}
BENCHMARK(BM_ResolveMainScript);

// The decoder alone, one call into a buffer of the exact size: the ceiling.
void BM_BrotliOneShot(benchmark::State& state) {
  const std::string path = largest_script();
  const auto& assets = vk::config::embedded_assets();
  const std::size_t size = assets.find_asset(path)->size();
  std::span<const std::uint8_t> stored;
  for (const auto& entry : assets.asset_entries()) {
    if (entry.path == path) {
      stored = entry.stored;
    }
  }
  std::vector<std::uint8_t> out(size);
  for (auto _ : state) {
    std::size_t decoded = out.size();
    BrotliDecoderDecompress(stored.size(), stored.data(), &decoded, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
}
BENCHMARK(BM_BrotliOneShot);

}  // namespace

BENCHMARK_MAIN();
