// Raw ZODO channel device seam: the kernel driver's requests on the device, a Unix socket to rtossim in the sandbox.
#include "raw_zodo_device.h"

#include "am_path.h"
#include "raw_zodo_wire.h"
#include "sockio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawzodo {

namespace {

// The kernel driver: one ioctl per request.
class ClIoctlDevice : public ClRawZodoDevice {
public:
    explicit ClIoctlDevice(int fd) : m_fd(fd) {}
    ~ClIoctlDevice() override { ::close(m_fd); }

    // The driver gets the channel number through a pointer to this by-value copy, which stays
    // alive until ioctl returns.
    bool openChannel(uint32_t channel) override { return ::ioctl(m_fd, kOpenChannel, &channel) == 0; }
    bool closeChannel(uint32_t channel) override { return ::ioctl(m_fd, kCloseChannel, &channel) == 0; }
    bool send(const void* data, uint32_t length) override { return transfer(kSend, data, length, kSendFlag); }
    bool receive(void* data, uint32_t length) override { return transfer(kReceive, data, length, kReceiveFlag); }
    bool acknowledge(void* data, uint32_t length) override
    {
        // An acknowledge passes the receive flag, not the send flag, although its buffer goes to
        // the driver as it does for send.
        return transfer(kAcknowledge, data, length, kReceiveFlag);
    }

private:
    bool transfer(uint32_t request, const void* data, uint32_t length, uint32_t flags)
    {
        // The record holds the buffer address in 32 bits, so the cast keeps the whole pointer only
        // where pointers are 32 bits wide.
        stRAW_ZODO_XFER_t xfer{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), length, flags};
        return ::ioctl(m_fd, request, &xfer) == 0;
    }

    int m_fd;
};

// The sandbox: the same requests as frames to rtossim over the device's socket.
class ClSocketDevice : public ClRawZodoDevice {
public:
    explicit ClSocketDevice(int fd) : m_fd(fd) {}
    ~ClSocketDevice() override { ::close(m_fd); }

    bool openChannel(uint32_t channel) override { return call(kOpenChannel, channel, nullptr, nullptr, 0); }
    bool closeChannel(uint32_t channel) override { return call(kCloseChannel, channel, nullptr, nullptr, 0); }
    bool send(const void* data, uint32_t length) override { return call(kSend, length, data, nullptr, 0); }
    bool receive(void* data, uint32_t length) override { return call(kReceive, length, nullptr, data, length); }
    bool acknowledge(void* data, uint32_t length) override { return call(kAcknowledge, length, data, nullptr, 0); }

private:
    // One round trip: request header, optional payload, reply header, reply payload. With out set,
    // argument is also the payload's byte count; receive passes the wanted length there and sends
    // no payload.
    bool call(uint32_t request, uint32_t argument, const void* out, void* in, uint32_t inMax)
    {
        const stRAW_WIRE_REQUEST_t r{request, argument};
        if (!sockio::sendAll(m_fd, &r, sizeof r) || (out != nullptr && !sockio::sendAll(m_fd, out, argument))) {
            return false;
        }
        stRAW_WIRE_REPLY_t reply{};
        if (!sockio::readAll(m_fd, &reply, sizeof reply)) {
            return false;
        }
        // The reply's payload is read in full even when error is set or in is null. Bytes left in
        // the socket would be taken for the next call's reply header.
        std::string data(reply.length, '\0');
        if (!sockio::readAll(m_fd, data.data(), data.size())) {
            return false;
        }
        if (reply.error != 0) {
            // The peer's error number becomes errno, so callers can report a failure here as they
            // do one from ioctl.
            errno = reply.error;
            return false;
        }
        if (in != nullptr) {
            // Clearing first gives a short reply a zero tail, and a long one is cut. With inMax
            // 16, a 12-byte reply leaves four zero bytes and a 20-byte reply loses its last four.
            std::memset(in, 0, inMax);
            std::memcpy(in, data.data(), std::min<size_t>(inMax, data.size()));
        }
        return true;
    }

    int m_fd;
};

}  // namespace

std::unique_ptr<ClRawZodoDevice> openRawZodoDevice(const std::string& devicePath)
{
    const std::string path = am::devicePath(devicePath);
    struct stat st{};
    // A failed stat is not an error by itself: control goes on to open, which fails with its own
    // errno if the path is missing.
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int fd = sockio::connectUnix(path);
        return fd < 0 ? nullptr : std::make_unique<ClSocketDevice>(fd);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<ClIoctlDevice>(fd);
}

}  // namespace rawzodo
