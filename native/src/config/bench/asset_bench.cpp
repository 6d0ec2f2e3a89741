// Decompression throughput of the embedded front end's main script, as the shell
// serves it (resolve_asset: lookup plus Brotli decoding into a fresh buffer).
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
