#!/bin/sh
# Starts the simulated device: the RTOS simulator, the six services and the hub,
# in a sandbox root under the checkout. Ctrl-C stops all of them.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/install-deps.sh"
build=${AM_DEVICE_BUILD:-$src/build-device}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_TESTS=OFF -DAM_BENCHMARKS=OFF >/dev/null
# With the programs, the test kit's front-panel tools: keypress (keys) and tabletpen (pen tablet).
cmake --build "$build" -j "${AM_DEVICE_JOBS:-$(nproc)}" ${AM_DEVICE_TARGETS:+-t $AM_DEVICE_TARGETS keypress tabletpen}

root=${AM_CAMERA_ROOT:-$src/sandbox}
mkdir -p "$root"
root=$(cd "$root" && pwd)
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

# In start order: the simulator first, the hub last (the list the test kit's device fixture reads too).
programs=$(grep -v '^#' "$src/scripts/device-programs")

pids=""
stop() {
    trap - INT TERM EXIT
    [ -n "$pids" ] && kill $pids 2>/dev/null || true
    wait 2>/dev/null || true
    echo "simulated device stopped"
}
trap stop INT TERM EXIT
# The screen's output: an 800 x 480 Xvfb on the first free display (Xvfb writes its number).
display_file="$root/tmp/screen.display"
: > "$display_file"
Xvfb -displayfd 3 -screen 0 800x480x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
pids="$pids $!"
n=0
until [ -s "$display_file" ] || [ $n -ge 50 ]; do
    sleep 0.1; n=$((n + 1))
done
screen_display=":$(cat "$display_file")"
for p in $programs; do
    exe="$build/$p"
    if [ -f "$exe" ] && [ -x "$exe" ] && [ "$p" = services/serial/portward ]; then
        # The serial line: the service's end and the controller's end of one pty pair.
        mkdir -p "$root/dev"
        rm -f "$root/dev/ttyUSI1" "$root/dev/ttyCTL1"
        socat pty,raw,echo=0,link="$root/dev/ttyUSI1" pty,raw,echo=0,link="$root/dev/ttyCTL1" &
        pids="$pids $!"
        # Both ends exist before portward can be told to open its own (at most 5 s).
        n=0
        until [ -e "$root/dev/ttyUSI1" ] && [ -e "$root/dev/ttyCTL1" ] || [ $n -ge 50 ]; do
            sleep 0.1; n=$((n + 1))
        done
    fi
    if [ -f "$exe" ] && [ -x "$exe" ]; then
        echo "starting $(basename "$exe")"
        if [ "$p" = services/screen/panelward ]; then
            DISPLAY=$screen_display QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software "$exe" &
        else
            "$exe" &
        fi
        pids="$pids $!"
        sleep 0.3
    fi
done
echo "simulated device running in $root (Ctrl-C stops it); drive the RTOS with: AM_CAMERA_ROOT=$root $build/platform/rtossim/rtossimctl"
echo "the screen is on Xvfb $screen_display; a screenshot: xwd -root -display $screen_display | convert xwd:- png:screen.png"
echo "press the front-panel keys with: AM_CAMERA_ROOT=$root $build/tests/testkit/keypress/keypress CODE:0 +100 CODE:1"
echo "play the USB host of the camera's video with: AM_CAMERA_ROOT=$root $build/platform/uvchost/uvchostctl"
wait
