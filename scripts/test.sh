#!/usr/bin/env bash
# Runs every test: native (plain, ASan+UBSan and TSan), backend, front end, end to end.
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

# The TSan build holds only some test programs; each runs whole.
if [ -d build/native-tsan ]; then
  section "TSan build/native-tsan"
  for program in runtime/vk_runtime_tests shell/vk_shell_core_tests shell/vk_shell_view_tests \
                 net/vk_net_tests \
                 src/tests/vk_app_tests; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build/native-tsan/$program" \
      --gtest_brief=1
  done
fi

if [ -f frontend/package.json ]; then
  section "front end"
  (cd frontend && npm run --silent lint && npm test --silent)
fi

if [ -x e2e/run.sh ]; then
  section "end to end"
  e2e/run.sh
fi
echo "all tests passed"
