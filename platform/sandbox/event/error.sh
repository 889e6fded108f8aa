#!/bin/sh
# Stand-in for the device's camera event error script: records its arguments
# (command, sub command, four parameters) like the other stand-ins.
[ -n "${AM_CAMERA_ROOT#/}" ] && [ -r "$AM_CAMERA_ROOT/lib/am-stand-in.sh" ] ||
    { echo "${0##*/}: no sandbox root in AM_CAMERA_ROOT, refusing to run" >&2; exit 1; }
. "$AM_CAMERA_ROOT/lib/am-stand-in.sh"
am_record error.sh "$@"
am_finish error.sh
