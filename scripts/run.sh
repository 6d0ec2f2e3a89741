#!/usr/bin/env bash
# The main job: the backend on 127.0.0.1:3100 with the demo database, then the desktop
# application. The backend stops when the application ends.
set -euo pipefail
cd "$(dirname "$0")/.."

set -a; . scripts/demo.env; set +a
mkdir -p build/demo
db=build/demo/backend.sqlite3

build/backend/vk-backend --port 3100 --db "$db" --demo --quiet > build/demo/backend.out 2>&1 &
backend=$!
trap 'kill $backend 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^listening on' build/demo/backend.out 2>/dev/null && break
  kill -0 $backend 2>/dev/null || { cat build/demo/backend.out; exit 1; }
  sleep 0.1
done
echo "backend: http://127.0.0.1:3100 (sign in as $VK_ADMIN_EMAIL / $VK_ADMIN_PASSWORD)"

app=build/native/src/vrel-korden
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the application under Xvfb"
  xvfb-run -a -s "-screen 0 1280x900x24" "$app"
else
  "$app"
fi
