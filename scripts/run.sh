#!/usr/bin/env bash
# The main job: the backend with its demo database, then the desktop application.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/native/tools/vk-invoke ]; then
  echo "vk-invoke is built; the desktop application arrives with the shell"
fi
