# Shared part of the stand-in commands, sourced after the sandbox check: records
# the call with device paths, prints a planted answer, ends with a planted status.
#   $AM_CAMERA_ROOT/tmp/commands.log   one line per call: name and arguments
#   $AM_CAMERA_ROOT/tmp/out/NAME       printed on standard output when present
#   $AM_CAMERA_ROOT/tmp/fail/NAME      makes NAME fail; holds the status (default 1)
#   $AM_CAMERA_ROOT/tmp/delay/NAME     makes NAME hang before it ends; holds the seconds (default 1)
#   $AM_CAMERA_ROOT/tmp/signal/NAME    makes NAME die by a signal at its end; holds its name (default KILL)
#   $AM_CAMERA_ROOT/proc/mounts        the mount table mount, umount and df keep

am_root=$AM_CAMERA_ROOT

# The device's own path of a sandbox path.
am_device_path() {
    case $1 in
    "$am_root"/*) printf '%s' "${1#"$am_root"}" ;;
    *) printf '%s' "$1" ;;
    esac
}

am_record() {
    am_line=$1
    shift
    for am_arg in "$@"; do
        am_line="$am_line $(am_device_path "$am_arg")"
    done
    mkdir -p "$am_root/tmp"
    printf '%s\n' "$am_line" >> "$am_root/tmp/commands.log"
}

am_failing() {
    [ -f "$am_root/tmp/fail/$1" ]
}

am_finish() {
    if [ -f "$am_root/tmp/delay/$1" ]; then
        am_seconds=$(cat "$am_root/tmp/delay/$1")
        sleep "${am_seconds:-1}"
    fi
    if [ -f "$am_root/tmp/signal/$1" ]; then
        am_signal=$(cat "$am_root/tmp/signal/$1")
        kill -s "${am_signal:-KILL}" $$
    fi
    [ -f "$am_root/tmp/out/$1" ] && cat "$am_root/tmp/out/$1"
    if am_failing "$1"; then
        am_status=$(cat "$am_root/tmp/fail/$1")
        exit "${am_status:-1}"
    fi
    exit 0
}
