#!/usr/bin/env bash
# Builds the host's fuzz targets with clang (ASan + UBSan + libFuzzer) into
# build/native-fuzz and runs each for DURATION seconds (default 60), at most JOBS
# (default 3) at a time. Each starts from its seeds (native/fuzz/seeds/NAME) and keeps
# what it learns in build/native-fuzz/corpus/NAME; an input that fails lands in
# build/native-fuzz/findings/NAME. Prints executions per second of every target and
# exits 1 when one found something.
#
#   native/fuzz/run.sh [DURATION] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/../.."
duration="${1:-60}"
shift || true
jobs="${JOBS:-3}"
[ "$jobs" -le 3 ] || jobs=3
all=(backend_reply_fuzzer rfc3339_fuzzer dotenv_fuzzer asset_lookup_fuzzer update_fuzzer
     page_message_fuzzer)
targets=("${@:-${all[@]}}")
dir=build/native-fuzz

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S native -B "$dir" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=address,undefined -DVK_BUILD_FUZZERS=ON \
  -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

run_one() { # name
  local name="$1" corpus="$dir/corpus/$1" findings="$dir/findings/$1" extra=()
  # A page message must be able to grow past the host's depth limit of 512 levels, with
  # objects of a dozen bytes each: longer inputs than libFuzzer's default 4,096 bytes.
  if [ "$name" = page_message_fuzzer ]; then extra=(-max_len=16384); fi
  mkdir -p "$corpus" "$findings"
  cp -n native/fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz/$name" -max_total_time="$duration" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 "${extra[@]}" \
    -artifact_prefix="$findings/" "$corpus" >"$dir/$name.log" 2>&1 || true
}

for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
done
wait

status=0
for name in "${targets[@]}"; do
  log="$dir/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$dir/findings/$name" -type f | wc -l)
  printf '%-22s %12s runs %8s exec/s  %s finding(s)\n' "$name" "${runs:-?}" "${rate:-?}" "$found"
  if [ "$found" -ne 0 ] || ! grep -q '^Done [0-9]* runs' "$log"; then status=1; fi
done
exit "$status"
