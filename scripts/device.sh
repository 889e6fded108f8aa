#!/bin/sh
# Starts the simulated device: the RTOS simulator, the six services and the hub,
# in a sandbox root under the checkout. Ctrl-C stops all of them, the hub first. One device runs on a
# sandbox at a time: a start that finds one running there names it and starts nothing.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
root=${AM_CAMERA_ROOT:-$src/sandbox}
mkdir -p "$root/run"
root=$(cd "$root" && pwd)
# The script runs as device.sh with its sandbox in its environment, as each program it starts does, so
# that a start judges the pid in its pid file as every other: by the name and the sandbox (a pid left
# by a killed script may be anyone's by now).
if [ -r "/proc/$$/comm" ] && { [ "$(cat "/proc/$$/comm")" != device.sh ] || [ "${AM_CAMERA_ROOT:-}" != "$root" ]; }; then
    AM_CAMERA_ROOT=$root exec "$src/scripts/device.sh" "$@"
fi
"$src/scripts/install-deps.sh"
build=${AM_DEVICE_BUILD:-$src/build-device}
# In start order: the simulator first, the hub last (the list the test kit's device fixture reads too).
programs=$(grep -v '^#' "$src/scripts/device-programs")

# True when pid is a live process (not a zombie) whose command name is name.
alive_as() {
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] || return 1
    [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$(printf %.15s "$2")" ] || return 1
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)
    [ "$state" != Z ] && [ "$state" != X ]
}
# True when pid is such a process that runs on this sandbox (its environment names it): a pid that a
# killed script left in its list may be another program's by now. An environment this start may not
# read (the process runs for another user or in another user namespace, a container on this
# checkout) tells nothing: a live process of that name counts as running here, so that no start
# takes its pid files or its sandbox.
runs_here() {
    alive_as "$1" "$2" || return 1
    if environment=$({ tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null); then
        printf '%s\n' "$environment" | grep -qxF "AM_CAMERA_ROOT=$root"
    else
        # Unless it ended between the two looks.
        alive_as "$1" "$2"
    fi
}
# A pid file's text while it is a regular file (or a link to one), as the programs read theirs: what else
# stands there (a FIFO, a device, a folder) names no process and is never read, so never waited on.
pid_file_text() {
    if [ -f "$1" ]; then cat "$1" 2>/dev/null || true; fi
}
# The pid a program's pid file in the sandbox names while that program runs there; empty otherwise (a
# file a program left names a pid that another sandbox's program of that name may hold by now).
program_pid() {
    pid=$(pid_file_text "$root/run/$1.pid" | head -n 1 | tr -cd 0-9)
    if runs_here "$pid" "$1"; then echo "$pid"; fi
}
# Removes the pid files whose programs no longer run here: a program started finds no twin in its own
# and stops none.
remove_stale_pid_files() {
    for p in $programs; do
        [ ! -e "$root/run/${p##*/}.pid" ] || [ -n "$(program_pid "${p##*/}")" ] || rm -f "$root/run/${p##*/}.pid"
    done
}
# This script's pid file: its pid, then "NAME PID" of each thing it starts. It holds the sandbox from
# before the build to the script's end.
script_pid_file=$root/run/device.pid
script_pid() {
    pid=$(pid_file_text "$script_pid_file" | head -n 1 | tr -cd 0-9)
    [ "$pid" != $$ ] && runs_here "$pid" device.sh && echo "$pid" || true
}

# One start at a time looks for a device on the sandbox and takes it: a lock on the sandbox folder,
# which only the starts of the device take, from the look to the pid file's first line, so that of two
# starts at once the second sees the first.
exec 8<"$root"
if ! flock -w 10 8; then
    echo "scripts/device.sh: another start holds $root (waited 10 s for its lock)" >&2
    exit 1
fi
# The run folder's lock, which each program's check takes as well, keeps a program started by hand
# from writing its pid file while the look removes the stale ones. As in the programs' check, a process
# that holds it longer than a second holds no start: the look goes on without it and says so.
exec 9<"$root/run"
if ! flock -w 1 9; then
    echo "scripts/device.sh: $root/run is locked by another process for more than 1 s: looking without its lock" >&2
fi
# A folder at a pid file is left alone, as the programs leave it (and the one whose file it is cannot
# start): the user removes it.
for p in device $programs; do
    if [ -d "$root/run/${p##*/}.pid" ] && [ ! -L "$root/run/${p##*/}.pid" ]; then
        echo "scripts/device.sh: $root/run/${p##*/}.pid is a folder, not a pid file: remove it to start the device" >&2
        exit 1
    fi
done

# A device on this sandbox already: its script, what a script gone without its stop left running, and
# the programs running there (also ones started by hand). A program is named once, though it is in
# both lists.
other=$(script_pid)
found="" stop_pids=""
add_found() {
    case " $stop_pids $kept " in *" $2 "*) return 0 ;; esac
    found="${found:+$found, }$1 (pid $2)"
    # What the other script started ends with it; the rest is stopped by its pid.
    if [ -n "$other" ] && [ "$(cut -d' ' -f4 "/proc/$2/stat" 2>/dev/null)" = "$other" ]; then
        kept="$kept $2"
    else
        stop_pids="${stop_pids:+$stop_pids }$2"
    fi
}
kept=""
if [ -n "$other" ]; then
    found="scripts/device.sh (pid $other)" stop_pids=$other
else
    set -- $(pid_file_text "$script_pid_file" | tail -n +2)
    while [ $# -ge 2 ]; do
        ! runs_here "$2" "$1" || add_found "$1" "$2"
        shift 2
    done
fi
for p in $programs; do
    pid=$(program_pid "${p##*/}")
    [ -z "$pid" ] || add_found "${p##*/}" "$pid"
done
if [ -n "$found" ]; then
    echo "scripts/device.sh: a simulated device already runs in $root: $found" >&2
    if [ -n "$other" ]; then
        echo "stop it with Ctrl-C in the terminal of its scripts/device.sh, or: kill $stop_pids" >&2
    else
        echo "stop it with: kill $stop_pids" >&2
    fi
    exit 1
fi
# Made anew: what stood at the name (a FIFO, a link) goes by its name, never written through.
rm -f "$script_pid_file"
echo $$ >"$script_pid_file"
remove_stale_pid_files
flock -u 9
flock -u 8
exec 9<&- 8<&-

# A start of the device is a boot: what a hub kept under /run for a hub started again is gone.
rm -f "$root/run/kelvane_state.json"
# Each thing started: "name:pid", in start order, also in the pid file.
started=""
record() {
    started="${started:+$started }$1:$2"
    echo "$1 $2" >>"$script_pid_file"
}
# The programs seen ended, so that each is told once.
ended=""
is_ended() { case " $ended " in *" $1 "*) return 0 ;; esac; return 1; }
stop() {
    # The stop runs to its end, also with the terminal gone or a second Ctrl-C.
    set +e
    trap '' INT TERM HUP QUIT
    trap - EXIT
    # The hub first, the simulator and the screen's display last: each goes while what it uses is there.
    reversed=""
    for entry in $started; do reversed="$entry $reversed"; done
    names=""
    for entry in $reversed; do
        pid=${entry#*:}
        # Told already: seen ended while the device ran.
        is_ended "$pid" && continue
        names="${names:+$names, }${entry%%:*}"
        kill "$pid" 2>/dev/null || continue
        # The hub sends what it owes within 10 s of its signal: it gets more than that.
        limit=10
        [ "${entry%%:*}" != kelvane ] || limit=15
        n=0
        while kill -0 "$pid" 2>/dev/null && [ $n -lt $((limit * 10)) ]; do sleep 0.1; n=$((n + 1)); done
        if kill -0 "$pid" 2>/dev/null; then
            kill -9 "$pid" 2>/dev/null
            echo "${entry%%:*} (pid $pid) did not end within $limit s: killed"
        fi
    done
    wait 2>/dev/null || true
    remove_stale_pid_files
    [ "$(pid_file_text "$script_pid_file" | head -n 1)" != $$ ] || rm -f "$script_pid_file"
    echo "simulated device stopped${names:+: $names ended}"
    for p in $programs; do
        pid=$(program_pid "${p##*/}")
        [ -z "$pid" ] || echo "${p##*/} (pid $pid), started by hand, still runs: stop it in its terminal or with: kill $pid"
    done
}
# Ctrl-C reaches the script alone (each thing it starts runs in a session of its own): the stop ends
# them in order. Ctrl-\ and a closed terminal stop them too; a kill -9 of the script leaves them
# running, and the next start names them.
trap 'stop; exit 0' INT TERM HUP QUIT
trap stop EXIT

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_TESTS=OFF -DAM_BENCHMARKS=OFF >/dev/null
# With the programs, the test kit's front-panel tools: keypress (keys) and tabletpen (pen tablet).
cmake --build "$build" -j "${AM_DEVICE_JOBS:-$(nproc)}" ${AM_DEVICE_TARGETS:+-t $AM_DEVICE_TARGETS keypress tabletpen}

"$src/platform/sandbox/make-root" "$root" "$build"
export AM_CAMERA_ROOT="$root"
export PATH="$root/bin:$PATH"
export AM_CAMERA_LOG_TARGET=${AM_CAMERA_LOG_TARGET:-stderr}
export AM_CAMERA_LOG_LEVEL=${AM_CAMERA_LOG_LEVEL:-info}
# Qt programs other than the screen service draw on the offscreen platform: no window opens.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The SD card and the USB memory hold a few pictures and a movie the first time.
grep -v '^#' "$src/scripts/device-media" | while read -r medium layout; do
    [ -e "$root/run/$medium/DCIM" ] || "$build/tools/dcfmedia/dcfmedia" "$medium" $layout
done

# The screen's output: an 800 x 480 Xvfb on the first free display (Xvfb writes its number).
display_file="$root/tmp/screen.display"
# Made anew, as the pid file: what stood there (a FIFO, a link) goes by its name, never written into.
rm -f "$display_file"
: > "$display_file"
setsid Xvfb -displayfd 3 -screen 0 800x480x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
record Xvfb $!
n=0
until [ -s "$display_file" ] || [ $n -ge 50 ]; do
    sleep 0.1; n=$((n + 1))
done
screen_display=":$(cat "$display_file")"
# The programs of the device, the ones it watches. setsid execs each in place (a job of this script
# leads no process group), so that $! is the program's pid.
watched=""
for p in $programs; do
    exe="$build/$p"
    if [ -f "$exe" ] && [ -x "$exe" ] && [ "$p" = services/serial/portward ]; then
        # The serial line: the service's end and the controller's end of one pty pair.
        mkdir -p "$root/dev"
        rm -f "$root/dev/ttyUSI1" "$root/dev/ttyCTL1"
        setsid socat pty,raw,echo=0,link="$root/dev/ttyUSI1" pty,raw,echo=0,link="$root/dev/ttyCTL1" &
        record socat $!
        # Both ends exist before portward can be told to open its own (at most 5 s).
        n=0
        until [ -e "$root/dev/ttyUSI1" ] && [ -e "$root/dev/ttyCTL1" ] || [ $n -ge 50 ]; do
            sleep 0.1; n=$((n + 1))
        done
    fi
    if [ -f "$exe" ] && [ -x "$exe" ]; then
        echo "starting $(basename "$exe")"
        if [ "$p" = services/screen/panelward ]; then
            DISPLAY=$screen_display QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software setsid "$exe" &
        else
            setsid "$exe" &
        fi
        record "${p##*/}" $!
        watched="$watched ${p##*/}:$!"
        sleep 0.3
    fi
done
if [ -z "$watched" ]; then
    echo "no program of the device is built in $build"
    stop
    exit 1
fi
echo "simulated device running in $root (Ctrl-C stops it); drive the RTOS with: AM_CAMERA_ROOT=$root $build/platform/rtossim/rtossimctl"
echo "the screen is on Xvfb $screen_display; a screenshot: xwd -root -display $screen_display | convert xwd:- png:screen.png"
echo "press the front-panel keys with: AM_CAMERA_ROOT=$root $build/tests/testkit/keypress/keypress CODE:0 +100 CODE:1"
echo "play the USB host of the camera's video with: AM_CAMERA_ROOT=$root $build/platform/uvchost/uvchostctl"

# Each program that ends is told, and one started by hand in its place; once none of its own runs the
# device stops.
by_hand=""
while :; do
    left=0
    for entry in $watched; do
        name=${entry%%:*} pid=${entry#*:}
        if ! is_ended "$pid"; then
            if kill -0 "$pid" 2>/dev/null; then
                left=$((left + 1))
                continue
            fi
            ended="$ended $pid"
            echo "$name (pid $pid) has ended"
        fi
        twin=$(program_pid "$name")
        case " $by_hand " in *" $twin "*) continue ;; esac
        if [ -n "$twin" ]; then
            by_hand="$by_hand $twin"
            echo "$name (pid $twin), started by hand, runs in its place"
        fi
    done
    if [ $left -eq 0 ]; then
        echo "every program of the device has ended"
        stop
        exit 1
    fi
    # In the background, so that a signal ends the wait at once.
    sleep 1 &
    wait $! || true
done
