// V4L2 capture device seam: ioctls and mmap on the device, a Unix socket to a fake camera in the sandbox.
#include "capture_device.h"

#include "am_path.h"
#include "capture_wire.h"
#include "sockio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grabcheck {

namespace {

// Offers one capture interface over two transports. openCaptureDevice looks at the path: a socket
// gets the class that sends each ioctl as a message and reads back the answer, and other paths are
// opened and driven with real ioctls and mappings. Either object owns its descriptor and closes it
// on destruction; mappings are the caller's to release through unmap().
class ClV4l2Device : public ClCaptureDevice {
public:
    explicit ClV4l2Device(int fd) : m_fd(fd) {}
    ~ClV4l2Device() override { ::close(m_fd); }

    bool request(unsigned long number, void* argument) override { return ::ioctl(m_fd, number, argument) == 0; }
    void* map(const v4l2_buffer& buffer) override
    {
        // Shared, because the driver fills the buffer after it has been mapped. The offset is the
        // one VIDIOC_QUERYBUF returned for this buffer.
        void* p = ::mmap(nullptr, buffer.length, PROT_READ, MAP_SHARED, m_fd, buffer.m.offset);
        return p == MAP_FAILED ? nullptr : p;
    }
    void unmap(void* address, size_t length) override { ::munmap(address, length); }
    bool waitReadable() override
    {
        for (;;) {
            // Rebuilt on each turn, since select overwrites the set.
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(m_fd, &fds);
            const int r = ::select(m_fd + 1, &fds, nullptr, nullptr, nullptr);
            if (r > 0) {
                return true;
            }
            if (r < 0 && errno != EINTR) {
                return false;
            }
        }
    }

private:
    int m_fd;
};

// The sandbox: each request goes to the fake camera; a dequeued frame's bytes come with
// the answer and land in the buffer's private mapping, where the driver would have put them.
class ClSocketCamera : public ClCaptureDevice {
public:
    explicit ClSocketCamera(int fd) : m_fd(fd) {}
    ~ClSocketCamera() override { ::close(m_fd); }

    bool request(unsigned long number, void* argument) override
    {
        // The ioctl number itself encodes the size of its argument, so any request can be sent
        // without a table of structures.
        const uint32_t size = _IOC_SIZE(number);
        const videocap::stCAPTURE_REQUEST_t r{static_cast<uint32_t>(number), size};
        if (!sockio::sendAll(m_fd, &r, sizeof r) || !sockio::sendAll(m_fd, argument, size)) {
            return false;
        }
        videocap::stCAPTURE_REPLY_t reply{};
        // The sizes must agree before the argument is read back; a longer answer would run past
        // the caller's structure.
        if (!sockio::readAll(m_fd, &reply, sizeof reply) || reply.size != size ||
            !sockio::readAll(m_fd, argument, size)) {
            return false;
        }
        // Taken off the socket even when the reply carries an error, so that the next request
        // starts at a message boundary.
        std::string frame(reply.frameBytes, '\0');
        if (!sockio::readAll(m_fd, frame.data(), frame.size())) {
            return false;
        }
        if (reply.error != 0) {
            errno = reply.error;
            return false;
        }
        if (number == VIDIOC_DQBUF) {
            const auto* buffer = static_cast<v4l2_buffer*>(argument);
            auto it = m_buffers.find(buffer->index);
            if (it != m_buffers.end()) {
                // Copies at most the mapped length; surplus frame bytes are dropped. An index that
                // was not mapped is ignored.
                std::memcpy(it->second.first, frame.data(), std::min(frame.size(), it->second.second));
            }
        }
        return true;
    }
    void* map(const v4l2_buffer& buffer) override
    {
        // Writable, unlike the real device's mapping, because request() copies the frames in here
        // itself.
        void* p = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        m_buffers[buffer.index] = {p, buffer.length};
        return p;
    }
    void unmap(void* address, size_t length) override
    {
        // Forgotten before unmapping, so a later dequeue cannot copy into memory that is gone.
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it) {
            if (it->second.first == address) {
                m_buffers.erase(it);
                break;
            }
        }
        ::munmap(address, length);
    }
    bool waitReadable() override { return true; }  // the dequeue waits for the frame

private:
    int m_fd;
    std::map<uint32_t, std::pair<void*, size_t>> m_buffers;  // index -> mapping
};

}  // namespace

std::unique_ptr<ClCaptureDevice> openCaptureDevice(const std::string& devicePath)
{
    const std::string path = am::devicePath(devicePath);
    struct stat st{};
    // When stat fails, control goes on to open(), which then sets errno for the caller.
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int fd = sockio::connectUnix(path);
        return fd < 0 ? nullptr : std::make_unique<ClSocketCamera>(fd);
    }
    // Non-blocking, so a dequeue without a ready frame fails at once; callers wait with
    // waitReadable() first.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<ClV4l2Device>(fd);
}

}  // namespace grabcheck
