// UVC gadget port on the kernel's gadget: V4L2 ioctls on the video output device with UVC events.
#include "uvcGadgetPort.h"

#include "am_path.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Turns each port request into one V4L2 or UVC ioctl on a single descriptor, which the object owns
// and closes when it is destroyed. Buffer requests always name the video output queue and
// user-pointer memory, so the frames stay in the caller's memory while the driver reads them. For
// the wait, addToWait puts the descriptor into the select sets, and woke reads the same sets after
// select has returned. The open functions at the end choose between this port and the sandbox one.
class ClUvcV4l2Port : public ClUvcGadgetPort {
public:
    explicit ClUvcV4l2Port(int fd) : m_fd(fd) {}
    ~ClUvcV4l2Port() override { close(m_fd); }

    int queryCapabilities(uint32_t* capabilities) override
    {
        v4l2_capability cap{};
        if (ioctl(m_fd, VIDIOC_QUERYCAP, &cap) < 0) {
            return -1;
        }
        *capabilities = cap.capabilities;
        return 0;
    }

    int subscribeEvent(uint32_t type) override
    {
        v4l2_event_subscription sub{};
        sub.type = type;
        return ioctl(m_fd, VIDIOC_SUBSCRIBE_EVENT, &sub) < 0 ? -1 : 0;
    }

    int dequeueEvent(v4l2_event* event) override { return ioctl(m_fd, VIDIOC_DQEVENT, event) < 0 ? -1 : 0; }

    int sendResponse(const uvc_request_data& response) override
    {
        // The ioctl gets a pointer to a local copy, so the caller's const response stays untouched
        // whatever the driver does with the structure.
        uvc_request_data copy = response;
        return ioctl(m_fd, UVCIOC_SEND_RESPONSE, &copy) < 0 ? -1 : 0;
    }

    int requestBuffers(uint32_t* count) override
    {
        v4l2_requestbuffers rb{};
        rb.count = *count;
        rb.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        rb.memory = V4L2_MEMORY_USERPTR;
        // The driver may grant another number than was asked for, so the caller has to go on with
        // the count written back. On failure the count keeps the asked value.
        if (ioctl(m_fd, VIDIOC_REQBUFS, &rb) < 0) {
            return -1;
        }
        *count = rb.count;
        return 0;
    }

    int queueBuffer(uint32_t index, uintptr_t userptr, uint32_t length, uint32_t bytesused) override
    {
        v4l2_buffer buf{};
        buf.index = index;
        buf.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        buf.memory = V4L2_MEMORY_USERPTR;
        buf.m.userptr = static_cast<unsigned long>(userptr);
        buf.length = length;
        buf.bytesused = bytesused;
        return ioctl(m_fd, VIDIOC_QBUF, &buf) < 0 ? -1 : 0;
    }

    int dequeueBuffer(uint32_t* index, uintptr_t* userptr, uint32_t* flags) override
    {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        buf.memory = V4L2_MEMORY_USERPTR;
        // The descriptor is non-blocking: with no finished buffer this fails at once with EAGAIN,
        // and the three outputs stay unwritten.
        if (ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
            return -1;
        }
        *index = buf.index;
        *userptr = static_cast<uintptr_t>(buf.m.userptr);
        *flags = buf.flags;
        return 0;
    }

    int streamOn() override
    {
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        return ioctl(m_fd, VIDIOC_STREAMON, &type) < 0 ? -1 : 0;
    }

    int streamOff() override
    {
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        return ioctl(m_fd, VIDIOC_STREAMOFF, &type) < 0 ? -1 : 0;
    }

    // A UVC event is an exceptional condition; a finished output buffer makes the device writable.
    void addToWait(fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, bool buffers, int* maxFd) override
    {
        (void)readFds;
        FD_SET(m_fd, exceptFds);
        // Without this condition, a finished buffer that the loop does not want yet would end
        // every wait at once.
        if (buffers) {
            FD_SET(m_fd, writeFds);
        }
        if (m_fd > *maxFd) {
            *maxFd = m_fd;
        }
    }

    void woke(const fd_set*, const fd_set* writeFds, const fd_set* exceptFds, bool* event, bool* bufferDone) override
    {
        *event = FD_ISSET(m_fd, exceptFds);
        *bufferDone = FD_ISSET(m_fd, writeFds);
    }

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<ClUvcGadgetPort> openUvcV4l2Port(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<ClUvcV4l2Port>(fd);
}

std::unique_ptr<ClUvcGadgetPort> openUvcGadgetPort(const std::string& deviceName)
{
    const std::string path = am::devicePath(deviceName);
    struct stat st {};
    // Only a socket below a configured sandbox root selects the sandbox port. If no host listens
    // on that socket the result is null; there is no second try with V4L2.
    if (!am::deviceRoot().empty() && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        return openUvcSandboxPort(path);
    }
    return openUvcV4l2Port(path);
}
