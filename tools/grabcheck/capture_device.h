// V4L2 capture device seam: ioctls and mmap on the device, a Unix socket to a fake camera in the sandbox.
#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <memory>
#include <string>

namespace grabcheck {

// One opened capture device; each call is one V4L2 request, false with errno on failure.
class ClCaptureDevice {
public:
    virtual ~ClCaptureDevice() = default;
    virtual bool request(unsigned long number, void* argument) = 0;
    // Maps a buffer that VIDIOC_QUERYBUF described, read-only; nullptr on failure.
    virtual void* map(const v4l2_buffer& buffer) = 0;
    virtual void unmap(void* address, size_t length) = 0;
    // Waits without time limit until a frame can be dequeued; EINTR is retried.
    virtual bool waitReadable() = 0;
};

// Opens the device read-write and non-blocking at its device path; a socket there is the
// sandbox's fake camera. nullptr with errno on failure.
std::unique_ptr<ClCaptureDevice> openCaptureDevice(const std::string& devicePath);

}  // namespace grabcheck
