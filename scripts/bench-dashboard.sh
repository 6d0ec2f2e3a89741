#!/usr/bin/env bash
# Times the dashboard with fleets of the given sizes (default 200 5000 20000): the
# automation host under Xvfb signs in through the form against a demo backend, and the
# run prints, beside the time to the drawn fleet, the floors it is measured against.
# Needs `make build` first (the host embeds the built front end).
#   scripts/bench-dashboard.sh [N ...]     e.g. scripts/bench-dashboard.sh 200 20000 50000
# Another build is timed the same way by naming its programs (nothing is built then):
#   VK_HOST_BINARY=... VK_BACKEND_BINARY=... VK_E2E_BACKEND_HOST=<its backend address> ...
set -euo pipefail
cd "$(dirname "$0")/.."
export VK_E2E_BACKEND_HOST="${VK_E2E_BACKEND_HOST:-127.0.0.77}"
# The same automation build as the end-to-end run.
if [ -z "${VK_HOST_BINARY:-}" ]; then e2e/build-host.sh; fi

# Every run starts on a fresh home; the software GL's compiled shaders are kept across runs
# instead, as on a machine that has shown the page before: otherwise each run's first frames
# wait for shaders to be compiled, however the page draws.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$PWD/build/bench/shader-cache}"
mkdir -p "$MESA_SHADER_CACHE_DIR"
export VK_HOST_BINARY="${VK_HOST_BINARY:-$PWD/build/native-e2e/src/vrel-korden}"
export VK_BACKEND_BINARY="${VK_BACKEND_BINARY:-$PWD/build/backend/vk-backend}"
cd e2e
exec xvfb-run -a -s "-screen 0 1280x1024x24" node bench/dashboard.mjs "$@"
