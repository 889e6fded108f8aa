// UVC gadget port: the device requests of the gadget loop and what its wait means, on the kernel's gadget or the sandbox's USB host.
#pragma once

#include <linux/usb/g_uvc.h>
#include <linux/videodev2.h>

#include <sys/select.h>

#include <cstdint>
#include <memory>
#include <string>

// Every request gives 0 or -1 (errno set), as the ioctl it stands for.
class ClUvcGadgetPort {
public:
    virtual ~ClUvcGadgetPort() = default;

    virtual int queryCapabilities(uint32_t* capabilities) = 0;
    virtual int subscribeEvent(uint32_t type) = 0;
    virtual int dequeueEvent(v4l2_event* event) = 0;
    virtual int sendResponse(const uvc_request_data& response) = 0;
    // Output buffers with user-pointer memory; count in: asked, out: granted.
    virtual int requestBuffers(uint32_t* count) = 0;
    virtual int queueBuffer(uint32_t index, uintptr_t userptr, uint32_t length, uint32_t bytesused) = 0;
    virtual int dequeueBuffer(uint32_t* index, uintptr_t* userptr, uint32_t* flags) = 0;
    virtual int streamOn() = 0;
    virtual int streamOff() = 0;

    // The wait: the port adds its descriptors (finished buffers only when asked), then says
    // whether a UVC event is pending and whether a finished buffer can be dequeued.
    virtual void addToWait(fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, bool buffers, int* maxFd) = 0;
    virtual void woke(const fd_set* readFds, const fd_set* writeFds, const fd_set* exceptFds, bool* event,
                      bool* bufferDone) = 0;
};

// The gadget named by the device path: the sandbox's USB host when the mapped path is a Unix
// socket below the sandbox root, else the kernel's V4L2 device. Null when it cannot be opened.
std::unique_ptr<ClUvcGadgetPort> openUvcGadgetPort(const std::string& deviceName);

// The kernel's UVC gadget: V4L2 ioctls on the opened device (non-blocking).
std::unique_ptr<ClUvcGadgetPort> openUvcV4l2Port(const std::string& path);
// The sandbox's USB host on a Unix socket (one packet per request, event or finished buffer).
std::unique_ptr<ClUvcGadgetPort> openUvcSandboxPort(const std::string& path);
