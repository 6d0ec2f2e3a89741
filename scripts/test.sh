#!/usr/bin/env bash
# Runs every test: native (plain and sanitized), backend, front end, end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

section() { printf '\n== %s ==\n' "$*"; }

for dir in build/native build/native-asan build/backend build/backend-asan; do
  if [ -f "$dir/CTestTestfile.cmake" ]; then
    section "ctest $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300
  fi
done

if [ -f frontend/package.json ]; then
  section "front end"
  (cd frontend && npm test --silent)
fi

if [ -x e2e/run.sh ]; then
  section "end to end"
  e2e/run.sh
fi
echo "all tests passed"
