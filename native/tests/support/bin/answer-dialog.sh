#!/usr/bin/env bash
# Answers a dialog on the X display the way a user would: waits until a window with exactly
# this title is shown, focuses it, then runs the steps in order.
#
#   answer-dialog.sh TITLE STEP...
#
# A step is "close KEYS": sends KEYS until the dialog has gone, for keys that reach a
# dialog before it is drawn, or before the file chooser has read its folder and selected
# the file, do nothing. Exits 1 when the dialog does not appear in 20 s or does not close
# after the third try.
set -euo pipefail
title="^$1\$"
shift

shown() { xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1; }

id=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -1)
[ -n "$id" ] || { echo "no dialog titled $1" >&2; exit 1; }
xdotool windowfocus --sync "$id"

# Runs the command up to three times until the dialog has gone, waiting up to 5 s after
# each.
until_gone() { # command...
  for _ in 1 2 3; do
    "$@"
    for _ in $(seq 250); do
      [ -z "$(shown)" ] && return 0
      sleep 0.02
    done
  done
  echo "the dialog did not close" >&2
  return 1
}

for step in "$@"; do
  action="${step%% *}"
  argument="${step#* }"
  case "$action" in
    close) until_gone xdotool key $argument ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done
