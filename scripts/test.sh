#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. GUI tests run under Xvfb.
# The 32-bit (i386) build follows and runs its suites too; ZENTARO_SKIP_I386=1 leaves it out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_BUILD_DIR:-$root/build}"
i386_build_dir="${ZENTARO_I386_BUILD_DIR:-$root/build-i386}"
with_i386=1
if [ "${ZENTARO_SKIP_I386:-0}" = 1 ]; then with_i386=0; fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ $with_i386 = 1 ]; then
    ZENTARO_I386_BUILD_DIR="$i386_build_dir" "$root/scripts/build-i386.sh"
fi

# Tests run against a private HOME, one for each build, so they never touch the user's settings
# or libraries.
test_homes="$(mktemp -d)"
trap 'rm -rf "$test_homes"' EXIT

run_tests() {
    local dir="$1"; shift
    (cd "$dir" && HOME="$(mktemp -d -p "$test_homes")" xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@")
}

# Both suites run even when the first fails; each prints its own summary, and the script fails
# when either did.
failed=()
if [ $with_i386 = 1 ]; then
    echo "== The 32-bit (i386) suite"
    run_tests "$i386_build_dir" "$@" || failed+=("32-bit")
fi
echo "== The 64-bit suite"
run_tests "$build_dir" "$@" || failed+=("64-bit")

# The parsers of outside input under libFuzzer for a short while (a longer run by hand:
# scripts/fuzz.sh <seconds>); a crash, a hang or undefined behaviour fails the run.
"$root/scripts/fuzz.sh" "${ZENTARO_FUZZ_SECONDS:-20}" || failed+=("fuzzing")

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: the ${failed[*]} suite(s)."
    exit 1
fi
