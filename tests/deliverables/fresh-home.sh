# Sourced by the deliverable scripts: a fresh HOME with a private runtime folder, so that no other
# running copy takes a launch over. On exit the program whose id the script keeps in $pid is told
# to quit and the folder is removed, also when the program has already gone.
home="$(mktemp -d)"
pid=""
cleanup()
{
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Whether a window of the given quoted name is on the display. Other programs' windows come and
# go on a shared display while the tree is read, which can make one reading fail: it is read
# again for a few seconds.
window_shown()
{
    for _ in $(seq 20); do
        if xwininfo -root -tree 2>/dev/null | grep -qF "$1"; then return 0; fi
        sleep 0.25
    done
    return 1
}
