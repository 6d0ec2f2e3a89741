#!/usr/bin/env bash
# Benchmark of vk-backend with 100,000 devices and over 1,000,000 history records: latency
# percentiles of the paged list, a history page and both counts, a request's latency beside 200
# slow clients, then requests per second of the paged list with 8 connections (wrk).
# Run on demand: backend/bench/run.sh [DEVICES RECORDS]
# Each run builds its database afresh under build/bench, with a random administrator password.
set -euo pipefail
cd "$(dirname "$0")/../.."
devices="${1:-100000}"
records="${2:-12}"   # per reporting device; every tenth demo device never reports
build=build/backend
cmake --build "$build" --target vk-backend vk-backend-bench vk-backend-slow-bench >/dev/null

work=build/bench
mkdir -p "$work"
db="$work/bench-$devices-$records.sqlite3"
export VK_ADMIN_PASSWORD
VK_ADMIN_PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
rm -f "$db" "$db-wal" "$db-shm"
log="$work/server.log"
SECONDS=0
"$build/vk-backend" --port 0 --db "$db" --quiet --demo --demo-devices "$devices" \
  --demo-records "$records" --demo-user-password "$VK_ADMIN_PASSWORD-user" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$work/token"' EXIT
port=""
for _ in $(seq 1 1200); do
  port="$(sed -n 's/^listening on http:\/\/127.0.0.1:\([0-9]*\)$/\1/p' "$log")"
  [ -n "$port" ] && break
  sleep 0.5
done
[ -n "$port" ] || { echo "the server did not start"; cat "$log"; exit 1; }
printf 'demo database ready in %d s: ' "$SECONDS"
grep 'demo fleet' "$log" || true

VK_BENCH_PASSWORD="$VK_ADMIN_PASSWORD" "$build/bench/vk-backend-bench" "$port" \
  admin@vrelkorden.example 2000 "$work/token"

echo
echo "a normal request beside 200 slow clients (vk-backend-slow-bench):"
"$build/bench/vk-backend-slow-bench" "$port" "$work/token" 200 500

if command -v wrk >/dev/null; then
  export VK_BENCH_TOKEN
  VK_BENCH_TOKEN="$(cat "$work/token")"
  last=$(( (devices + 9) / 10 ))
  for page in 1 "$last"; do
    echo
    echo "wrk -t4 -c8 -d10s: GET /api/v2/devices?page=$page&limit=10"
    wrk -t4 -c8 -d10s --latency -s backend/bench/auth.lua \
      "http://127.0.0.1:$port/api/v2/devices?page=$page&limit=10" |
      grep -E 'Requests/sec|Latency|50%|99%|Non-2xx'
  done
else
  echo "wrk is not installed (apt-get install wrk): no throughput figures"
fi
