#!/usr/bin/env bash
# Builds the host with automation allowed (the "e2e" preset of native/CMakePresets.json,
# into build/native-e2e), reaching its backend at $VK_E2E_BACKEND_HOST:3100. The end-to-end
# run and the dashboard benchmark drive this build; the shipped binary never allows it.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
(cd native && cmake --preset e2e "${launcher[@]}" -DVK_BACKEND_HOST="${VK_E2E_BACKEND_HOST:-127.0.0.77}" >/dev/null &&
  cmake --build --preset e2e -j "$JOBS" >/dev/null)
