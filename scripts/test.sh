#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then builds the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer and runs them; then under
# ThreadSanitizer and runs the platform, web and forum tests, where the threads are; then builds
# the fuzzers with clang and runs each for a while.
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh quick    only the first build and its tests
set -euo pipefail
cd "$(dirname "$0")/.."
root=${VELKORA_BUILD_ROOT:-build}
mode=${1:-all}
fuzz_seconds=${VELKORA_FUZZ_SECONDS:-20}
jobs=$(nproc)

./scripts/install-deps.sh

# Every source file is formatted as .clang-format says.
find platform web forum app tests bench fuzz -name '*.cpp' -o -name '*.h' |
    xargs clang-format --dry-run --Werror

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DVELKORA_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

run_tests() {
    # The GUI tests need a display; one virtual display serves every test of the run. It must not
    # reset when its last client leaves: a test that connects during the reset is dropped ("could
    # not connect to display"). A test that hangs fails at the time-out. Arguments after the folder
    # go to ctest.
    local dir=$1
    shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --output-on-failure -j "$jobs" --timeout 180 "$@")
}

build "$root/check" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKORA_BENCH=ON
run_tests "$root/check"
[ "$mode" = quick ] && exit 0

build "$root/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELKORA_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$root/sanitize"

build "$root/tsan" -DCMAKE_BUILD_TYPE=Debug -DVELKORA_TSAN=ON -DVELKORA_GUI=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_tests "$root/tsan" -L 'platform|web|forum'

build "$root/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVELKORA_FUZZ=ON -DVELKORA_GUI=OFF -DVELKORA_TESTS=OFF
for fuzzer in "$root"/fuzz/fuzz/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    echo "fuzzing $name for ${fuzz_seconds}s"
    # New inputs go to the build's own corpus; fuzz/seeds/<name> (when there is one) starts it off.
    corpus=("$root/fuzz/corpus/$name")
    mkdir -p "${corpus[0]}"
    [ -d "fuzz/seeds/$name" ] && corpus+=("fuzz/seeds/$name")
    "$fuzzer" "${corpus[@]}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$root/fuzz/" -print_final_stats=0 2>"$root/fuzz/$name.log" || {
        tail -n 60 "$root/fuzz/$name.log"
        exit 1
    }
done
echo "all tests passed"
