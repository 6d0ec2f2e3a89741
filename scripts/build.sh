#!/usr/bin/env bash
# Builds every program: the front end first (the host embeds its output), then the
# host and the backend. `build.sh asan` builds the host and the backend again with
# ASan+UBSan into build/*-asan; `build.sh tsan` builds the threaded parts' tests with
# TSan into build/native-tsan. The host's configurations are the presets of
# native/CMakePresets.json; warnings are errors in every build made here.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
variant="${1:-release}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

configure_and_build() { # source dir, build dir, extra cmake args...
  local src="$1" dir="$2"; shift 2
  if [ ! -f "$src/CMakeLists.txt" ]; then return; fi
  cmake -S "$src" -B "$dir" -G Ninja "${launcher[@]}" -DVK_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

host_preset() { # preset name (its build folder and targets are named in the preset)
  (cd native && cmake --preset "$1" "${launcher[@]}" >/dev/null && cmake --build --preset "$1" -j "$JOBS")
}

if [ "$variant" = tsan ]; then
  host_preset tsan
  exit 0
fi

if [ "$variant" = asan ]; then
  host_preset asan
  configure_and_build backend build/backend-asan \
    -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=address,undefined -DVK_BUILD_BENCHMARKS=OFF
  exit 0
fi

if [ -f frontend/package.json ]; then
  (cd frontend && npm run --silent build)
fi
host_preset release
configure_and_build backend build/backend -DCMAKE_BUILD_TYPE=RelWithDebInfo
