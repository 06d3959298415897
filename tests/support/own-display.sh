#!/usr/bin/env bash
# Runs one window test on an X server of its own. Tests that share a display take each other's
# keyboard focus, and the framework then closes an open pop-up menu or ignores a key; a display
# per test keeps every window test alone with its windows. The server picks a free display
# number itself (-displayfd), so tests starting together never race for one.
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

dir="$(mktemp -d)"
mkfifo "$dir/display"
# -noreset: the server does not start over when the test's last window closes. A stop asked for
# while it starts over is forgotten by the server, which then runs on for ever.
Xvfb -displayfd 3 -screen 0 "${ZENTARO_TEST_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
stop_server() {
    kill "$xvfb" 2>/dev/null
    # A server that has not gone after ten seconds is stopped outright, so a test never waits
    # on its display's shut-down.
    for _ in $(seq 100); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 143' TERM INT

# The number arrives once the server accepts clients; three minutes without it means it hung.
number=""
read -r -t 180 number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "The test's own X server did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
