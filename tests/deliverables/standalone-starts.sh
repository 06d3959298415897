#!/usr/bin/env bash
# The standalone program starts on a fresh HOME with no audio device, shows its window and keeps
# running until it is told to quit.
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
# A private runtime folder, so that no other running copy takes this launch over.
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$program" >"$home/stdout.txt" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
    echo "The standalone program exited during start-up:"; cat "$home/stdout.txt"; exit 1
fi
if command -v xwininfo >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ]; then
    xwininfo -root -tree | grep -q '"Zentaro"' || { echo "No Zentaro window on the display"; exit 1; }
fi
kill -TERM "$pid"
wait "$pid" || true
