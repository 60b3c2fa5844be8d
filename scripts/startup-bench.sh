#!/usr/bin/env bash
# Start-up benchmark of the program on a virtual display: the time from the start to its first
# window shown, its resident memory then, and the peak resident memory that /usr/bin/time reports
# for the run. The account host points at a closed local port, so the start finds the user signed
# out and shows "请先登录" (the main window itself waits for a sign-in): the figures are those of a
# started program before the login browser is ever loaded. Goal: shown within 1 s, under 80 MB.
# A run whose program does not start or show its window within a time limit is reported, and the
# script ends with status 1.
#   scripts/startup-bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${VELKORA_BUILD_ROOT:-build}
runs=${1:-5}

if [ -z "${VELKORA_BENCH_DISPLAY:-}" ]; then
    cmake -S . -B "$root/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKORA_TESTS=OFF >/dev/null
    cmake --build "$root/release" --target velkora >/dev/null
    # One display for every run; it must not reset between two runs, or a start may be dropped.
    exec env VELKORA_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

program="$root/release/app/velkora"
work=$(mktemp -d)
show_limit=30  # seconds the window may take to show
end_limit=10   # seconds the program may take to end once told to
timer=         # the running /usr/bin/time, whose child is the program

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Ends the run's program and /usr/bin/time, killing them when they take longer than end_limit.
end_run() {
    [ -n "$timer" ] || return 0
    local child
    child=$(pgrep -P "$timer" || true)
    [ -z "$child" ] || kill "$child" 2>/dev/null || true
    for _ in $(seq $((end_limit * 10))); do
        kill -0 "$timer" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$timer" 2>/dev/null; then
        [ -z "$child" ] || kill -KILL "$child" 2>/dev/null || true
        kill -KILL "$timer" 2>/dev/null || true
    fi
    wait "$timer" 2>/dev/null || true
    timer=
}
trap 'end_run; rm -rf "$work"' EXIT

# Reports the failed run with the end of what the program wrote, and ends the script.
fail() {
    echo "run $run: failed: $1" >&2
    tail -n 20 "$work/stderr" >&2 || true
    exit 1
}

# grep without -q reads all of xwininfo's output, so that no broken pipe fails the pipeline.
window_shown() {
    timeout 5 xwininfo -root -tree 2>/dev/null | grep '"velkora"' >/dev/null
}

for run in $(seq "$runs"); do
    printf '[site]\r\naccount_host=127.0.0.1:9\r\n' >"$work/peiz.ini"
    : >"$work/stderr"
    start=$(now_ms)
    XDG_DATA_HOME="$work" /usr/bin/time -f '%M' -o "$work/time" \
        "$program" --settings-dir "$work" 2>>"$work/stderr" &
    timer=$!
    until window_shown; do
        kill -0 "$timer" 2>/dev/null || fail "the program ended before its window was shown"
        [ $(($(now_ms) - start)) -lt $((show_limit * 1000)) ] ||
            fail "no window within ${show_limit} s"
        sleep 0.005
    done
    shown=$(($(now_ms) - start))
    velkora=$(pgrep -P "$timer" || true)
    sleep 1  # let the start settle, then take the resident memory
    resident=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$velkora/status" 2>/dev/null || true)
    if [ -z "$velkora" ] || [ -z "$resident" ]; then
        fail "the program ended after its window was shown"
    fi
    end_run
    peak=$(($(tail -n 1 "$work/time") / 1024))
    echo "run $run: shown after ${shown} ms, resident ${resident} MB after start, peak ${peak} MB"
done
