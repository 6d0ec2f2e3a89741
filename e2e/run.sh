#!/usr/bin/env bash
# End-to-end run: builds the host with automation allowed (a build of its own; the
# shipped binary never allows it), then drives it under Xvfb through WebKitWebDriver.
# Screenshots land in e2e/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The e2e host reaches its own backend on a loopback address of its own, so that a
# backend of `make run` on 127.0.0.1:3100 does not get in the way.
export VK_E2E_BACKEND_HOST="${VK_E2E_BACKEND_HOST:-127.0.0.77}"
e2e/build-host.sh

export VK_HOST_BINARY="$PWD/build/native-e2e/src/vrel-korden"
export VK_E2E_ARTIFACTS="$PWD/e2e/artifacts"
if [ -x build/backend/vk-backend ]; then
  export VK_BACKEND_BINARY="$PWD/build/backend/vk-backend"
else
  echo "e2e: no build/backend/vk-backend; the journeys that need the backend check less"
fi
rm -rf "$VK_E2E_ARTIFACTS"
cd e2e
# One private X server for the run; WebKitWebDriver starts the host on it.
exec xvfb-run -a -s "-screen 0 1280x1024x24" npm test --silent
