#!/usr/bin/env bash
# The README's run command on a fresh HOME: scripts/run.sh installs the demo library, starts the
# standalone program, and the program opens the demo library by itself. The log shows the load
# and no error line; a screenshot of the display shows the window.
# Arguments: the source folder, the build folder, and where to keep the screenshot.
set -euo pipefail
source_dir="$1"
build_dir="$2"
screenshot="$3"
source "$(dirname "${BASH_SOURCE[0]}")/fresh-home.sh"
export ZENTARO_BUILD_DIR="$build_dir"

ZENTARO_BUILD_DIR="$build_dir" "$source_dir/scripts/run.sh" >"$home/run.txt" 2>&1 &
pid=$!

log_lines() { cat "$home"/.config/Zentaro/ZTLog_*.log 2>/dev/null || true; }
for _ in $(seq 600); do
    log_lines | grep -q "Samples loading took" && break
    kill -0 "$pid" 2>/dev/null || { echo "run.sh ended early:"; cat "$home/run.txt"; exit 1; }
    sleep 0.1
done

bundle="$home/.config/Quenfold/Zentaro/Sample Libraries/Tessaline.ztbundle"
[ -f "$bundle/Tessaline.ztpreset" ] || { echo "run.sh did not install the demo library"; cat "$home/run.txt"; exit 1; }
log_lines | grep -q "Loading preset from URL:file://.*/Tessaline.ztbundle/Tessaline.ztpreset" \
    || { echo "The program did not open the demo library:"; log_lines; cat "$home/run.txt"; exit 1; }
log_lines | grep -q "Samples loading took" || { echo "The demo library's samples never finished loading:"; log_lines; exit 1; }

# The load's own report lines are written at the error level, and a first start's database reads
# its saved rows from tables that do not exist yet; any other line that speaks of a failure is an
# error.
errors="$(log_lines | grep -iE "error|unable|fail|missing|cannot|could not|not found|invalid|exception" \
    | grep -vE "Loading preset from URL:|The canonical URL for this preset is:|Samples loading took" \
    | grep -vE "SQLite error: no such table: (sample_libraries|products)\s*$" || true)"
[ -z "$errors" ] || { echo "The log holds error lines:"; echo "$errors"; exit 1; }

if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
    window_shown '"Zentaro"' || { echo "No Zentaro window on the display"; exit 1; }
    # The window holds the instrument's own window at the demo page's size (812 x 375), inside the
    # standalone frame's border and title bar, not the framework's generic parameter view.
    geometry="$(xwininfo -root -tree | grep -F '"Zentaro": ("Zentaro"' | head -1 | grep -oE '[0-9]+x[0-9]+\+' | head -1)"
    width="${geometry%%x*}"; height="${geometry#*x}"; height="${height%+}"
    if [ -z "$width" ] || [ $((width - 812)) -lt 0 ] || [ $((width - 812)) -gt 16 ] \
        || [ $((height - 375)) -lt 0 ] || [ $((height - 375)) -gt 60 ]; then
        echo "The window is ${geometry:-not found}, not the instrument's window at 812 x 375"; exit 1
    fi
    import -window root "$screenshot"
    [ -s "$screenshot" ] || { echo "No screenshot was taken"; exit 1; }
    echo "Screenshot: $screenshot"
fi
