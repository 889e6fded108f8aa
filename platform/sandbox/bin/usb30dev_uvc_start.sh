#!/bin/sh
# Stand-in for the USB gadget script: records the call.
[ -n "${AM_CAMERA_ROOT#/}" ] && [ -r "$AM_CAMERA_ROOT/lib/am-stand-in.sh" ] ||
    { echo "${0##*/}: no sandbox root in AM_CAMERA_ROOT, refusing to run" >&2; exit 1; }
. "$AM_CAMERA_ROOT/lib/am-stand-in.sh"
am_record usb30dev_uvc_start.sh "$@"
# The arguments as received, each ended by a line feed, so a test sees where one ends.
printf '%s\n' "$@" > "$AM_CAMERA_ROOT/tmp/usb30dev_uvc_start.args"
am_finish usb30dev_uvc_start.sh
