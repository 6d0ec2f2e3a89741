#!/usr/bin/env bash
# Makes what the update tests sign and serve with, into DIR: a CA (ca.pem, ca.key), a
# loopback server certificate it signed (server.pem, server.key) and two Minisign key
# pairs without password (release.pub/.key, other.pub/.key).
set -euo pipefail
dir="$1"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }; }
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=vk-test-ca -keyout ca.key -out ca.pem
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > san.ext
quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
  -keyout server.key -out server.csr
quiet openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -extfile san.ext -out server.pem
for name in release other; do
  quiet minisign -G -f -W -p "$name.pub" -s "$name.key"
done
