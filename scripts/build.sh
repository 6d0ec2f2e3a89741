#!/usr/bin/env bash
# Builds every program: the front end first (the host embeds its output), then the
# host and the backend. `build.sh asan` builds the host and the backend again with
# ASan+UBSan into build/*-asan.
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
