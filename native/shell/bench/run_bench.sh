#!/usr/bin/env bash
# Builds the host with the bench page as its front end (build/native-bench), the bare
# probe and the asset bench, then runs both benches. Usage: native/shell/bench/run_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../../.."
JOBS="${JOBS:-4}"
page="$PWD/native/shell/bench/page"

cmake -S native -B build/native-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_FRONTEND_DIST="$page" -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/native-bench -j "$JOBS" --target vrel-korden vk-shell-probe >/dev/null

# The asset bench reads the real front end's table, as the shipped build embeds it.
cmake --build build/native -j "$JOBS" --target vk_asset_bench >/dev/null
echo "== resolve_asset of the main script (build/native) =="
build/native/src/config/vk_asset_bench --benchmark_min_time=0.5s 2>/dev/null || \
  build/native/src/config/vk_asset_bench --benchmark_min_time=0.5

echo "== host against the bare probe, under Xvfb =="
xvfb-run -a -s "-screen 0 1280x1024x24" python3 native/shell/bench/shell_bench.py \
  build/native-bench/src/vrel-korden build/native-bench/shell/vk-shell-probe \
  "$page/index.html" --runs "${1:-3}"
