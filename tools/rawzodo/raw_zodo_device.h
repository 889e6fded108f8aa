// Raw ZODO channel device seam: the kernel driver's requests on the device, a Unix socket to rtossim in the sandbox.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rawzodo {

// Argument record of the send, receive and acknowledge requests (the device is 32-bit).
struct stRAW_ZODO_XFER_t {
    uint32_t buffer;  // address of the caller's buffer
    uint32_t length;
    uint32_t flags;
};
static_assert(sizeof(stRAW_ZODO_XFER_t) == 12, "the driver takes 12 bytes");

constexpr uint32_t kSendFlag = 0x80000000u;
constexpr uint32_t kReceiveFlag = 0xFFFFFFFFu;

// One opened channel device. Each call is one request of the driver; false with errno set on failure.
class ClRawZodoDevice {
public:
    virtual ~ClRawZodoDevice() = default;
    virtual bool openChannel(uint32_t channel) = 0;
    virtual bool closeChannel(uint32_t channel) = 0;
    virtual bool send(const void* data, uint32_t length) = 0;
    // Blocks until a message has arrived; the buffer receives it.
    virtual bool receive(void* data, uint32_t length) = 0;
    virtual bool acknowledge(void* data, uint32_t length) = 0;
};

// Opens the device at its device path; a socket there (the sandbox) is reached as rtossim's
// stand-in, anything else through the driver's requests. nullptr with errno on failure.
std::unique_ptr<ClRawZodoDevice> openRawZodoDevice(const std::string& devicePath);

}  // namespace rawzodo
