#!/usr/bin/env bash
# Builds every program: the front end first (the host embeds its output), then the
# host and the backend. `build.sh asan` builds the host and the backend again with
# ASan+UBSan into build/*-asan; `build.sh tsan` builds the threaded parts' tests with
# TSan into build/native-tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
variant="${1:-release}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

configure_and_build() { # source dir, build dir, extra cmake args...
  local src="$1" dir="$2"; shift 2
  if [ ! -f "$src/CMakeLists.txt" ]; then return; fi
  cmake -S "$src" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

if [ "$variant" = tsan ]; then
  # Only the tests of what runs on many threads: the runtime, the HTTP client and the
  # session values.
  cmake -S native -B build/native-tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DVK_SANITIZE=thread -DVK_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/native-tsan -j "$JOBS" --target vk_shell_core_tests vk_net_tests vk_app_tests
  exit 0
fi

if [ "$variant" = asan ]; then
  san=(-DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=address,undefined -DVK_BUILD_BENCHMARKS=OFF)
  configure_and_build native build/native-asan "${san[@]}"
  configure_and_build backend build/backend-asan "${san[@]}"
  exit 0
fi

if [ -f frontend/package.json ]; then
  (cd frontend && npm run --silent build)
fi
configure_and_build native build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure_and_build backend build/backend -DCMAKE_BUILD_TYPE=RelWithDebInfo
