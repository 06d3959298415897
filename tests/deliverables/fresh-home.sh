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
