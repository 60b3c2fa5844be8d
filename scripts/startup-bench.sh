#!/usr/bin/env bash
# Start-up benchmark of the program on a virtual display: the time from the start to its first
# window shown, its resident memory then, and the peak resident memory that /usr/bin/time reports
# for the run. The account host points at a closed local port, so the start finds the user signed
# out and shows "请先登录" (the main window itself waits for a sign-in): the figures are those of a
# started program before the login browser is ever loaded. Goal: shown within 1 s, under 80 MB.
#   scripts/startup-bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${VELKORA_BUILD_ROOT:-build}
runs=${1:-5}

if [ -z "${VELKORA_BENCH_DISPLAY:-}" ]; then
    cmake -S . -B "$root/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKORA_TESTS=OFF >/dev/null
    cmake --build "$root/release" --target velkora >/dev/null
    exec env VELKORA_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

program="$root/release/app/velkora"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for run in $(seq "$runs"); do
    printf '[site]\r\naccount_host=127.0.0.1:9\r\n' >"$work/peiz.ini"
    start=$(now_ms)
    XDG_DATA_HOME="$work" /usr/bin/time -f '%M' -o "$work/time" \
        "$program" --settings-dir "$work" 2>>"$work/stderr" &
    timer=$!
    until xwininfo -root -tree 2>/dev/null | grep -q '"velkora"'; do
        sleep 0.005
    done
    shown=$(($(now_ms) - start))
    velkora=$(pgrep -P "$timer")
    sleep 1  # let the start settle, then take the resident memory
    resident=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$velkora/status")
    kill "$velkora"
    wait "$timer" || true
    peak=$(($(tail -n 1 "$work/time") / 1024))
    echo "run $run: shown after ${shown} ms, resident ${resident} MB after start, peak ${peak} MB"
done
