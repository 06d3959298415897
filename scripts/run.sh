#!/usr/bin/env bash
# Installs what is missing, builds, installs the demo library when it is missing, and starts the
# standalone program, which opens the demo library by itself; arguments are passed on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Zentaro_Standalone
python3 "$root/scripts/make-demo-library"

program="$build_dir/plugin/Zentaro_artefacts/Release/Standalone/Zentaro"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    echo "No display: starting Zentaro under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
