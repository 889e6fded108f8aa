// Packets between a UVC gadget program and the sandbox's USB host uvchost, one per SOCK_SEQPACKET message.
#pragma once

#include <linux/usb/g_uvc.h>
#include <linux/videodev2.h>

#include <cstdint>

namespace uvchost {

// The gadget's device path, a Unix socket in the sandbox; the control socket.
constexpr const char* kGadgetSocket = "/dev/video0";
constexpr const char* kControlSocket = "/run/uvchost.ctl";

enum ePACKET_KIND : uint32_t {
    // gadget -> host: requests, each answered by one PACKET_REPLY
    PACKET_QUERYCAP = 1,
    PACKET_SUBSCRIBE = 2,    // a[0] event type
    PACKET_RESPONSE = 3,     // response
    PACKET_REQBUFS = 4,      // a[0] count
    PACKET_QBUF = 5,         // a[0] index, a[1] length, a[2] bytes used, ptr user pointer, phys
    PACKET_STREAMON = 6,
    PACKET_STREAMOFF = 7,
    // gadget -> host, no reply: the data stage was taken without a stall response
    PACKET_DATA_DONE = 8,
    // host -> gadget
    PACKET_REPLY = 100,        // result 0 or -1 (a[1] errno); a[0] capabilities or granted count
    PACKET_EVENT = 101,        // event
    PACKET_BUFFER_DONE = 102,  // a[0] index, a[1] flags, ptr user pointer
};

struct stPACKET_t {
    uint32_t kind;
    int32_t result;
    uint32_t a[4];
    uint64_t ptr;
    uint64_t phys;
    v4l2_event event;
    uvc_request_data response;
};

}  // namespace uvchost
