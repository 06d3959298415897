#!/usr/bin/env bash
# Configures and builds Zentaro (Release, ccache, every core). Extra arguments go to cmake --build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_BUILD_DIR:-$root/build}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_COMPILERCHECK=content

generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then generator=(-G Ninja); fi

cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release ${ZENTARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" "$@"
