#!/usr/bin/env bash
# Installs the Debian packages Zentaro needs to build, test and run, and only those missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git python3
    juce-modules-source fst-dev
    libstk-dev libfftw3-dev libsqlite3-dev libsqlitecpp-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # The convolution benchmark's yardstick only; the product never links it.
    libzita-convolver-dev
    # The libFuzzer targets (scripts/fuzz.sh): clang and its fuzzer and sanitizer runtimes.
    clang libclang-rt-14-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
    xvfb xauth x11-apps x11-utils imagemagick
    # A real DAW for the deliverable tests: Ardour run headless (ardour7-lua, Dummy backend).
    ardour
)

# The 32-bit deliverables (scripts/build-i386.sh): a multilib compiler and the i386 builds of
# the libraries linked above, which install beside the 64-bit ones.
i386_libraries=(
    libstk-dev libfftw3-dev libsqlite3-dev libgtest-dev libgmock-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
)
packages+=(g++-multilib binutils)
for p in "${i386_libraries[@]}"; do packages+=("$p:i386"); done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The i386 packages are then missing too, so the package lists are read again below.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
$SUDO apt-get update -qq
# Recommended packages come too: the test machines were set up with them (fonts, X data).
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
