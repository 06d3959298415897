#!/usr/bin/env bash
# Configures (Release) a new build folder and builds Zentaro in it (ccache, every core unless ZENTARO_BUILD_JOBS says how many). Extra
# arguments go to cmake --build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_BUILD_DIR:-$root/build}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_COMPILERCHECK=content

generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then generator=(-G Ninja); fi

# A build folder that is already configured keeps its configuration (a debug or sanitizer build
# stays one); the build step reconfigures it by itself when the project's files change.
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ -n "${ZENTARO_CMAKE_ARGS:-}" ]; then
    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release ${ZENTARO_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build_dir" --parallel "${ZENTARO_BUILD_JOBS:-$(nproc)}" "$@"
