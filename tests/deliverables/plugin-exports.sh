#!/usr/bin/env bash
# The plug-ins export the entry points hosts look for, built for the expected machine: the VST
# "VSTPluginMain" and "main", the VST3 its Linux module entries. Arguments: the VST file, the
# VST3 module file and the expected ELF class ("ELF32" or "ELF64").
set -euo pipefail
vst="$1"
vst3="$2"
elf_class="$3"
status=0

expect_exports() {
    local file="$1"; shift
    local exported
    exported="$(nm -D --defined-only "$file" | awk '{ print $NF }')"
    for symbol in "$@"; do
        if ! grep -qx "$symbol" <<<"$exported"; then
            echo "$file does not export $symbol"; status=1
        fi
    done
}

expect_class() {
    local file="$1"
    local class
    class="$(readelf -h "$file" | awk '/Class:/ { print $2 }')"
    if [ "$class" != "$elf_class" ]; then
        echo "$file is $class, not $elf_class"; status=1
    fi
}

expect_class "$vst"
expect_class "$vst3"
expect_exports "$vst" VSTPluginMain main
expect_exports "$vst3" GetPluginFactory ModuleEntry ModuleExit
exit $status
