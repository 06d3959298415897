#!/usr/bin/env bash
# The standalone program never restores the preset state the wrapper saved at the last quit:
# the saved state is cleared at start-up, while the rest of the wrapper's settings stay.
set -euo pipefail
program="$(realpath "$1")"
source "$(dirname "${BASH_SOURCE[0]}")/fresh-home.sh"

settings="$home/.config/Quenfold/Zentaro/ZentaroStandalone.xml"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="filterState" val="c3RhdGUgb2YgdGhlIGxhc3QgcnVu"/>
  <VALUE name="shouldMuteInput" val="1"/>
</PROPERTIES>
XML

"$program" >"$home/stdout.txt" 2>&1 &
pid=$!
# The settings file writes itself 3 s after a change.
for _ in $(seq 100); do
    grep -q 'c3RhdGUgb2YgdGhlIGxhc3QgcnVu' "$settings" || break
    sleep 0.1
done
kill -0 "$pid" || { echo "The program exited during start-up"; cat "$home/stdout.txt"; exit 1; }
if grep -q 'c3RhdGUgb2YgdGhlIGxhc3QgcnVu' "$settings"; then
    echo "The saved preset state was kept"; cat "$settings"; exit 1
fi
grep -q 'name="shouldMuteInput"' "$settings" || { echo "The other wrapper settings were lost"; cat "$settings"; exit 1; }
