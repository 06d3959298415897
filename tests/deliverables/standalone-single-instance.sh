#!/usr/bin/env bash
# One program runs per user: a second launch with a preset path hands the path to the running
# program, which opens it, and exits without building a window or processor of its own.
set -euo pipefail
program="$(realpath "$1")"
source "$(dirname "${BASH_SOURCE[0]}")/fresh-home.sh"

"$program" >"$home/first.txt" 2>&1 &
pid=$!
# It listens on a socket of the abstract namespace, which the kernel lists with a leading "@".
listening() { grep -q "@zentaro-instance-$(id -u)-" /proc/net/unix; }
for _ in $(seq 100); do listening && break; sleep 0.1; done
listening || { echo "The first program never listened"; cat "$home/first.txt"; exit 1; }

mkdir -p "$home/My Presets"
touch "$home/My Presets/Grand Piano.ztpreset"
started=$(date +%s)
(cd "$home/My Presets" && timeout 30 "$program" "Grand Piano.ztpreset" >"$home/second.txt" 2>&1) \
    || { echo "The second launch did not exit cleanly"; cat "$home/second.txt"; exit 1; }
[ $(( $(date +%s) - started )) -lt 15 ] || { echo "The second launch took too long to hand over"; exit 1; }

kill -0 "$pid" || { echo "The first program has gone"; cat "$home/first.txt"; exit 1; }
# The running program opens the handed-over path: its loader logs the preset's URL.
opened="Loading preset from URL:file://$home/My%20Presets/Grand%20Piano.ztpreset"
for _ in $(seq 50); do
    grep -qsF "$opened" "$home"/.config/Zentaro/ZTLog_*.log && break
    sleep 0.1
done
grep -qsF "$opened" "$home"/.config/Zentaro/ZTLog_*.log \
    || { echo "The running program did not open the handed-over path"; cat "$home"/.config/Zentaro/ZTLog_*.log || true; exit 1; }

# The second launch built no processor of its own, so it started no log of its own.
logs=$(ls "$home"/.config/Zentaro/ZTLog_*.log | wc -l)
[ "$logs" -eq 1 ] || { echo "The second launch started a program of its own"; exit 1; }
