#!/usr/bin/env bash
# The standalone program starts on a fresh HOME with no audio device, shows its window and keeps
# running until it is told to quit.
set -euo pipefail
program="$1"
source "$(dirname "${BASH_SOURCE[0]}")/fresh-home.sh"

"$program" >"$home/stdout.txt" 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2>/dev/null; then
    echo "The standalone program exited during start-up:"; cat "$home/stdout.txt"; exit 1
fi
if command -v xwininfo >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ]; then
    window_shown '"Zentaro"' || { echo "No Zentaro window on the display"; exit 1; }
fi
kill -TERM "$pid"
wait "$pid" || true
pid=""
