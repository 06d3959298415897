#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own, then runs each for a number of seconds (the first argument,
# default 20) with seeds from the tests' fixtures, several at once. Prints how many inputs each
# target ran clean; a crash, a hang or undefined behaviour fails the script and leaves the input
# in the target's crashes folder. Only the libraries the targets need are built.
#   scripts/fuzz.sh            the short run CI does
#   scripts/fuzz.sh 3600       a long run by hand
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZENTARO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-20}"
jobs="${ZENTARO_FUZZ_JOBS:-$(nproc)}"
build_jobs="${ZENTARO_BUILD_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_COMPILERCHECK=content

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZENTARO_SANITIZE="fuzzer-no-link,address,undefined" -DZENTARO_BUILD_FUZZERS=ON \
        -DZENTARO_BUILD_TESTS=OFF -DZENTARO_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build_dir" --parallel "$build_jobs" --target zentaro_fuzzers

# Each target's seeds: the fixtures of the code it reads through, and fuzz/seeds for the formats
# whose tests build their inputs in code.
seeds_of() {
    local t="$root/tests" s="$root/fuzz/seeds"
    case "$1" in
        ZTPresetFuzz|ZTHostStateFuzz) find "$t/files/fixtures" "$t/engine/fixtures" -name '*.xml' -o -name '*.ztpreset' ;;
        ZTSfzFuzz) find "$t/files" -name '*.sfz' ;;
        ZTExsFuzz) find "$t" "$s" -name '*.exs' ;;
        ZTWavetableFuzz|ZTSampleFileFuzz|ZTImpulseResponseFuzz)
            find "$t/engine/fixtures" "$t/effects/fixtures" -name '*.wav' -o -name '*.aif*' -o -name '*.flac' ;;
        ZTMidiFileFuzz) find "$t" "$s" -name '*.mid' ;;
        ZTArchiveFuzz) find "$t" -name '*.zip' -o -name '*.ztlibrary' ;;
        ZTTuningFuzz) find "$t" "$s" -name '*.scl' -o -name '*.kbm' ;;
        ZTStoreAnswerFuzz) find "$t/online" -name '*.json' ;;
        ZTMPECurvePresetFuzz) find "$t" -name '*.ztmpecurvesettings' ;;
        ZTPictureFuzz) find "$t" "$s" -name '*.png' -o -name '*.jpg' -o -name '*.gif' ;;
    esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="suppressions=$root/tests/ubsan-suppressions.txt:print_stacktrace=1:halt_on_error=1"

run_one() {
    local name="$1" work="$build_dir/fuzz-runs/$1"
    mkdir -p "$work/corpus" "$work/crashes"
    seeds_of "$name" | while read -r seed; do cp -f "$seed" "$work/corpus/"; done
    (cd "$work" && "$build_dir/fuzz/$name" -max_total_time="$seconds" -seed="$seed_value" -timeout=60 -rss_limit_mb=4096 \
        -max_len=262144 -artifact_prefix="$work/crashes/" corpus > "$work/log.txt" 2>&1)
}
export -f run_one seeds_of
# A fixed seed (ZENTARO_FUZZ_SEED, default 1) makes a short run try the same inputs every time, so
# the suite's run does not fail at random on an input an earlier run never met; 0 lets libFuzzer
# pick one, for long runs by hand.
seed_value="${ZENTARO_FUZZ_SEED:-1}"
export root build_dir seconds seed_value

targets=(ZTPresetFuzz ZTHostStateFuzz ZTSfzFuzz ZTExsFuzz ZTWavetableFuzz ZTMidiFileFuzz ZTArchiveFuzz
         ZTTuningFuzz ZTSampleFileFuzz ZTImpulseResponseFuzz ZTStoreAnswerFuzz ZTMPECurvePresetFuzz ZTPictureFuzz)
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || failed=1

for name in "${targets[@]}"; do
    log="$build_dir/fuzz-runs/$name/log.txt"
    runs="$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || true)"
    if [ -n "$runs" ]; then
        echo "$name: $runs inputs ran clean"
    else
        echo "$name: FAILED, see $log and $build_dir/fuzz-runs/$name/crashes"
        failed=1
    fi
done
exit $failed
