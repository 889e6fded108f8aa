#!/bin/sh
# CPU use of the simulated device at rest: starts scripts/device.sh, lets it settle, then reads each
# process's CPU time (the nanoseconds its threads ran, from /proc) over a window and prints % of
# one core per process and in total.
# Usage: scripts/measure-rest.sh [SECONDS] (default 60).
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
window=${1:-60}
settle=${AM_MEASURE_SETTLE:-10}
log=$(mktemp)
AM_CAMERA_LOG_LEVEL=${AM_CAMERA_LOG_LEVEL:-warn} setsid "$src/scripts/device.sh" >"$log" 2>&1 &
device=$!
root=${AM_CAMERA_ROOT:-$src/sandbox}
# SIGTERM to the device script stops all it started, however this script ends.
cleanup() {
    kill -TERM "$device" 2>/dev/null || true
    wait "$device" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# Wait for the hub, the last program the script starts.
for _ in $(seq 1 600); do
    grep -q "simulated device running" "$log" && break
    # The script ended without a device (one runs there already, or the build failed): its words say why.
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$device/stat" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then
        cat "$log" >&2
        exit 1
    fi
    sleep 0.5
done
sleep "$settle"
names=" rtossim noticeward probeward uvchost feedward portward lanward panelward kelvane "
ran() {  # nanoseconds the threads of a pid ran (a thread that ended in the window is not counted)
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}
# The script's pid file: its pid, then "NAME PID" of each thing it started.
pids=""
set -- $(tail -n +2 "$root/run/device.pid" 2>/dev/null)
while [ $# -ge 2 ]; do
    case "$names" in *" $1 "*) pids="$pids $1:$2:$(ran "$2")" ;; esac
    shift 2
done
start=$(date +%s.%N)
sleep "$window"
end=$(date +%s.%N)
total=0
printf '%-12s %8s\n' process '% core'
for entry in $pids; do
    name=${entry%%:*}; rest=${entry#*:}; pid=${rest%%:*}; before=${rest#*:}
    [ -r "/proc/$pid/stat" ] || { printf '%-12s %8s\n' "$name" ended; continue; }
    after=$(ran "$pid")
    pct=$(awk -v a="$after" -v b="$before" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.2f", (a - b) / 1e9 / (e - s) * 100 }')
    total=$(awk -v t="$total" -v p="$pct" 'BEGIN { printf "%.2f", t + p }')
    printf '%-12s %8s\n' "$name" "$pct"
done
printf '%-12s %8s\n' total "$total"
