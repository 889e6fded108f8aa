// Frames on the link socket between the RTOS link library and the simulated RTOS.
#pragma once

#include <cstdint>

namespace cmfwk::wire {

// Every frame is this header (host byte order) followed by length payload bytes.
struct stWIRE_HEADER_t {
    uint32_t type;     // eWIRE_TYPE
    uint32_t channel;  // ZODO channel number
    uint32_t seq;      // request number of the library, echoed in the Ack
    uint32_t length;   // payload bytes
    uint32_t arg0;
    uint32_t arg1;
    uint32_t arg2;
};
static_assert(sizeof(stWIRE_HEADER_t) == 28, "wire header layout");

enum eWIRE_TYPE : uint32_t {
    WIRE_HELLO = 1,    // library -> RTOS: arg0 pid, payload the process name
    WIRE_OPEN = 2,     // library -> RTOS: channel; answered by an Ack
    WIRE_CLOSE = 3,    // library -> RTOS: channel; answered by an Ack
    WIRE_SEND = 4,     // library -> RTOS: channel, arg0 sync flag, payload the message; answered by an Ack
    WIRE_ACK = 5,      // RTOS -> library: seq of the request, arg0 status (int32, 0 = taken)
    WIRE_DELIVER = 6,  // RTOS -> library: channel, payload the message; arg0 flags,
                       // arg1 announced total length (0: the payload's), arg2 piece size (0: default)
    WIRE_RECEIVER = 7,  // library -> RTOS: channel, arg0 1 while a handle of it has a receive callback,
                        // 0 once none has; answered by an Ack (tests wait for it before sending)
};

// Deliver flag: the last piece, too, carries the continuation flag (a malformed delivery).
constexpr uint32_t kDeliverContinuation = 1u;

}  // namespace cmfwk::wire
