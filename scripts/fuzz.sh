#!/usr/bin/env bash
# Builds the backend's libFuzzer targets with clang under ASan+UBSan into build/backend-fuzz
# and runs each for a fixed time (seconds, default 600) on a copy of its seed corpus.
# `fuzz.sh 60 bodies` runs one target. Findings land in build/backend-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
seconds="${1:-600}"
shift || true
targets=("${@:-bodies requests}")
read -r -a targets <<<"${targets[*]}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
dir=build/backend-fuzz
CC=clang CXX=clang++ cmake -S backend -B "$dir" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=address,undefined -DVK_BUILD_FUZZERS=ON \
  -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$JOBS" --target $(printf 'vk_fuzz_%s ' "${targets[@]}")

mkdir -p "$dir/findings"
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  cp -n backend/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  "$dir/fuzz/vk_fuzz_$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$target-" "$corpus"
done
