#!/bin/sh
# Stand-in for the gadget eject script: records the call.
[ -n "${AM_CAMERA_ROOT#/}" ] && [ -r "$AM_CAMERA_ROOT/lib/am-stand-in.sh" ] ||
    { echo "${0##*/}: no sandbox root in AM_CAMERA_ROOT, refusing to run" >&2; exit 1; }
. "$AM_CAMERA_ROOT/lib/am-stand-in.sh"
am_record eject_usb.sh "$@"
am_finish eject_usb.sh
