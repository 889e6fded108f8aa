// V4L2 capture device in the sandbox: the frames a capture tool and the test kit's fake camera exchange over its socket.
#pragma once

#include <cstdint>

namespace videocap {

// Tool to device: the V4L2 request number and the size of the argument that follows.
struct stCAPTURE_REQUEST_t {
    uint32_t request;
    uint32_t size;
};

// Device to tool: 0 or the errno the request fails with, the argument as the device
// left it, then (VIDIOC_DQBUF only) the frame's bytesused bytes.
struct stCAPTURE_REPLY_t {
    int32_t error;
    uint32_t size;
    uint32_t frameBytes;
};

}  // namespace videocap
