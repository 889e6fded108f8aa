#!/bin/sh
# Stand-in for an SD card's autorun script (tests plant it in /run/sd): records the call.
[ -n "${AM_CAMERA_ROOT#/}" ] && [ -r "$AM_CAMERA_ROOT/lib/am-stand-in.sh" ] ||
    { echo "${0##*/}: no sandbox root in AM_CAMERA_ROOT, refusing to run" >&2; exit 1; }
. "$AM_CAMERA_ROOT/lib/am-stand-in.sh"
am_record ZAUTORUN.sh "$@"
am_finish ZAUTORUN.sh
