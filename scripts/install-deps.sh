#!/usr/bin/env bash
# Installs what building and testing need, by package name, from Debian and npm.
# Idempotent: packages already present are skipped, npm trees are only refreshed
# when their lockfile changed. `install-deps.sh fuzz` adds what the fuzz targets (backend and host) need.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libcurl4-openssl-dev libasio-dev nlohmann-json3-dev libsimdjson-dev libbrotli-dev
  libsodium-dev libsqlite3-dev libcpp-httplib-dev libssl-dev libboost1.81-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool minisign openssl curl wrk
  dbus-x11 at-spi2-core fonts-dejavu-core
)
if [ "${1:-}" = fuzz ]; then
  DEBIAN_PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing Debian packages: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm trees: installed from the committed lockfile, again only when it changed. Each is
# checked after installing: npm's own report of an extraction that failed, every package
# of the lockfile there (npm ls), and every entry file the packages name. A tree that fails
# is installed once more from scratch; failing again ends the script.
npm_install() { # dir; true when the installed tree is whole
  local dir="$1" log
  log="$(mktemp)"
  (cd "$dir" && npm ci --no-audit --no-fund) 2>&1 | tee "$log"
  local installed="${PIPESTATUS[0]}"
  local status=0
  if [ "$installed" -ne 0 ] || grep -q 'TAR_ENTRY_' "$log" ||
    ! (cd "$dir" && npm ls --all >/dev/null 2>&1) || ! node scripts/check-npm-tree.mjs "$dir"; then
    status=1
  fi
  rm -f "$log"
  return "$status"
}

for dir in frontend e2e; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp="$dir/node_modules/.lock-stamp"
    if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
      echo "installing npm packages in $dir"
      if ! npm_install "$dir"; then
        echo "the npm tree in $dir is incomplete; installing it again from scratch"
        rm -rf "$dir/node_modules"
        if ! npm_install "$dir"; then
          echo "the npm tree in $dir is still incomplete:"
          (cd "$dir" && npm ls --all 2>&1 | grep -Ei 'missing|invalid|ERR' | head -n 20) || true
          exit 1
        fi
      fi
      mkdir -p "$dir/node_modules"  # a tree without dependencies gets none
      cp "$dir/package-lock.json" "$stamp"
    fi
  fi
done
