#!/usr/bin/env bash
# End-to-end run: builds the host with automation allowed (a build of its own; the
# shipped binary never allows it), then drives it under Xvfb through WebKitWebDriver.
# Screenshots land in e2e/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S native -B build/native-e2e -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_ALLOW_AUTOMATION=ON -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/native-e2e -j "$JOBS" --target vrel-korden >/dev/null

export VK_HOST_BINARY="$PWD/build/native-e2e/src/vrel-korden"
export VK_E2E_ARTIFACTS="$PWD/e2e/artifacts"
rm -rf "$VK_E2E_ARTIFACTS"
cd e2e
# One private X server for the run; WebKitWebDriver starts the host on it.
exec xvfb-run -a -s "-screen 0 1280x1024x24" npm test --silent
