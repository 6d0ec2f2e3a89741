#!/usr/bin/env bash
# Benchmark of vk-backend with 100,000 devices and over 1,000,000 history records: latency
# percentiles of the paged list, a history page and both counts, a request's latency beside 200
# slow clients, a count's latency beside two sign-in storms (unknown e-mails 24 at once from a
# fresh loopback address every 5 guesses, and right passwords from 8 addresses), then requests
# per second of the paged list (wrk) with 8 and with 256 connections, on page 1 and on the
# last page.
# Run on demand: backend/bench/run.sh [DEVICES [RECORDS [ADDRESS]]]
# ADDRESS (default 127.0.0.1) is the address the servers listen on and are measured at; the
# slow clients' step needs a loopback address (it picks its sources in 127.0.0.0/8) and is
# skipped on any other.
# With VK_BENCH_AGAINST=/path/to/other/vk-backend each step runs on that build too, on the same
# database, one after the other ("this" and "other"), so two versions compare in one run.
# Each run builds its database afresh under build/bench, with a random administrator password.
set -euo pipefail
cd "$(dirname "$0")/../.."
devices="${1:-100000}"
records="${2:-12}"   # per reporting device; every tenth demo device never reports
address="${3:-127.0.0.1}"
case "$address" in *:*) url_host="[$address]" ;; *) url_host="$address" ;; esac
export VK_BENCH_ADDRESS="$address"
build=build/backend
cmake --build "$build" --target vk-backend vk-backend-bench vk-backend-slow-bench \
  vk-backend-storm-bench >/dev/null

work=build/bench
mkdir -p "$work"
db="$work/bench-$devices-$records.sqlite3"
export VK_ADMIN_PASSWORD
VK_ADMIN_PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
rm -f "$db" "$db-wal" "$db-shm"
servers=()
trap 'kill "${servers[@]}" 2>/dev/null || true; rm -f "$work"/token*' EXIT

start() { # name binary extra-flags...: starts a server and sets its port in port_NAME
  local name="$1" binary="$2"; shift 2
  local log="$work/server-$name.log"
  "$binary" --listen "$address" --port 0 --db "$db" --quiet "$@" >"$log" 2>&1 &
  servers+=($!)
  local port=""
  for _ in $(seq 1 1200); do
    port="$(sed -n 's/^listening on http:\/\/.*:\([0-9]*\)$/\1/p' "$log")"
    [ -n "$port" ] && break
    sleep 0.5
  done
  [ -n "$port" ] || { echo "the server $name did not start"; cat "$log"; exit 1; }
  printf -v "port_$name" '%s' "$port"
}

SECONDS=0
start this "$build/vk-backend" --demo --demo-devices "$devices" --demo-records "$records" \
  --demo-user-password "$VK_ADMIN_PASSWORD-user"
printf 'demo database ready in %d s: ' "$SECONDS"
grep 'demo fleet' "$work/server-this.log" || true
names=(this)
if [ -n "${VK_BENCH_AGAINST:-}" ]; then
  start other "$VK_BENCH_AGAINST"
  names+=(other)
fi
echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"

for name in "${names[@]}"; do
  port_var="port_$name"
  echo
  echo "== $name: latency (vk-backend-bench)"
  VK_BENCH_PASSWORD="$VK_ADMIN_PASSWORD" "$build/bench/vk-backend-bench" "${!port_var}" \
    admin@vrelkorden.example 2000 "$work/token-$name"
done

case "$address" in
  127.*)
    for name in "${names[@]}"; do
      port_var="port_$name"
      echo
      echo "== $name: a normal request beside 200 slow clients (vk-backend-slow-bench)"
      "$build/bench/vk-backend-slow-bench" "${!port_var}" "$work/token-$name" 200 500
    done
    ;;
  *) echo; echo "== slow clients skipped: $address is no IPv4 loopback address" ;;
esac

for storm in unknown right; do
  for name in "${names[@]}"; do
    port_var="port_$name"
    echo
    echo "== $name: GET /api/v2/devices/count beside a sign-in storm (vk-backend-storm-bench $storm)"
    VK_BENCH_PASSWORD="$VK_ADMIN_PASSWORD" "$build/bench/vk-backend-storm-bench" "$address" \
      "${!port_var}" "$work/token-$name" "$storm" 10
  done
done

if command -v wrk >/dev/null; then
  last=$(( (devices + 9) / 10 ))
  for connections in 8 256; do
    for page in 1 "$last"; do
      for name in "${names[@]}"; do
        port_var="port_$name"
        echo
        echo "== $name: wrk -t4 -c$connections -d10s: GET /api/v2/devices?page=$page&limit=10"
        VK_BENCH_TOKEN="$(cat "$work/token-$name")" \
          wrk -t4 -c"$connections" -d10s --latency -s backend/bench/auth.lua \
          "http://$url_host:${!port_var}/api/v2/devices?page=$page&limit=10" |
          grep -E 'Requests/sec|Latency|50%|99%|Non-2xx|errors' || true
      done
    done
  done
else
  echo "wrk is not installed (apt-get install wrk): no throughput figures"
fi
