#!/usr/bin/env bash
# Builds the 32-bit (i386) deliverables and their tests into build-i386/ (Release, ccache, every
# core) with the repository's toolchain file, and gathers the deliverables under their 32-bit
# names in build-i386/deliverables/. Extra arguments go to cmake --build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_I386_BUILD_DIR:-$root/build-i386}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_COMPILERCHECK=content

# Debian's JUCE package keeps its CMake files under the build machine's own architecture.
juce_dir="$(ls -d /usr/lib/*-linux-gnu/cmake/JUCE-* 2>/dev/null | head -n 1)"
[ -n "$juce_dir" ] || { echo "JUCE's CMake package is not installed (juce-modules-source)"; exit 1; }

generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then generator=(-G Ninja); fi

cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-i386.cmake" -DJUCE_DIR="$juce_dir" \
    -DZENTARO_BUILD_BENCHMARKS=OFF ${ZENTARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" --parallel "${ZENTARO_BUILD_JOBS:-$(nproc)}" "$@"

# The deliverables under the names they ship with.
artefacts="$build_dir/plugin/Zentaro_artefacts/Release"
out="$build_dir/deliverables"
rm -rf "$out"
mkdir -p "$out"
cp "$artefacts/Standalone/Zentaro" "$out/Zentaro 32-bit"
# A VST3 host opens the module named after its bundle.
vst3="$out/Zentaro VST3 32-bit.vst3"
cp -R "$artefacts/VST3/Zentaro.vst3" "$vst3"
mv "$vst3/Contents/i386-linux/Zentaro.so" "$vst3/Contents/i386-linux/Zentaro VST3 32-bit.so"
cp "$artefacts/VST/libZentaro.so" "$out/Zentaro VST 32-bit.so"
echo "32-bit deliverables: $out"
