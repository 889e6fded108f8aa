// Snapshot exchange with the RTOS: a command in shared physical memory, a notice on the raw ZODO channel, the answer.
#include "snapshot_exchange.h"

#include "am_path.h"
#include "physmem_tool.h"
#include "raw_zodo_device.h"
#include "raw_zodo_wire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace rawzodo {

namespace {

constexpr uint32_t kNoticeKind = 2;

void report(const stEXCHANGE_TEXTS_t& texts, const char* format)
{
    // The error text is fetched before any printing, because printf may change errno. The format
    // needs two string conversions when there is a prefix and one when there is none.
    const char* error = std::strerror(errno);
    if (texts.prefix != nullptr) {
        std::printf(format, texts.prefix, error);
    } else {
        std::printf(format, error);
    }
}

// A channel device with its channel open; the channel is closed before the device.
class ClOpenChannel {
public:
    ClOpenChannel(std::unique_ptr<ClRawZodoDevice> device, uint32_t channel)
        : m_device(std::move(device)), m_channel(channel)
    {
    }
    ~ClOpenChannel()
    {
        // A channel whose open failed gets no close request. The members are destroyed after this
        // body, so the device is still usable here.
        if (m_open) {
            m_device->closeChannel(m_channel);
        }
    }
    bool open() { return m_open = m_device->openChannel(m_channel); }
    ClRawZodoDevice& device() { return *m_device; }

private:
    std::unique_ptr<ClRawZodoDevice> m_device;
    uint32_t m_channel;
    bool m_open = false;
};

// Closes its descriptor at scope exit, which covers the early returns below. It accepts the
// negative result of a failed open and then closes nothing.
class ClFd {
public:
    explicit ClFd(int fd) : m_fd(fd) {}
    ~ClFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

int runSnapshotExchange(uint32_t command, const stEXCHANGE_TEXTS_t& texts, const std::function<int()>& beforeSend,
                        stSNAPSHOT_SHMEM_MSG_t* answer)
{
    // Declared in opening order, so they close in reverse: memory first, then the
    // receive channel and device, then the send channel and device.
    auto sendDevice = openRawZodoDevice(kSendDevice);
    if (!sendDevice) {
        report(texts, texts.sendDeviceOpen);
        return -1;
    }
    ClOpenChannel sender(std::move(sendDevice), kSendChannel);
    if (!sender.open()) {
        report(texts, texts.sendChannelOpen);
        return -1;
    }
    auto receiveDevice = openRawZodoDevice(kReceiveDevice);
    if (!receiveDevice) {
        report(texts, texts.receiveDeviceOpen);
        return -1;
    }
    ClOpenChannel receiver(std::move(receiveDevice), kReceiveChannel);
    if (!receiver.open()) {
        report(texts, texts.receiveChannelOpen);
        return -1;
    }
    ClFd mem(::open(am::devicePath(kMemDevice).c_str(), O_RDWR | O_CLOEXEC));
    if (mem.get() < 0) {
        report(texts, texts.memoryOpen);
        return -1;
    }
    uint32_t base = 0;
    // Each way of failing to read the shared buffer's base address has its own text, and base is
    // used only after SHARED_WORD_OK.
    switch (physmem::readSharedWord(mem.get(), physmem::kBufAddrProperty, &base)) {
    case physmem::SHARED_WORD_OK:
        break;
    case physmem::SHARED_WORD_OPEN:
        report(texts, texts.infoOpen);
        return -1;
    case physmem::SHARED_WORD_READ:
        report(texts, texts.infoRead);
        return -1;
    case physmem::SHARED_WORD_MAP:
        report(texts, texts.shmemMap);
        return -1;
    }
    // This is a physical address. It is mapped here and also sent to the RTOS in the notice, so a
    // base of 0x80000000 gives 0x80010000 to both.
    const uint32_t messageAddress = base + kSharedMessageOffset;
    physmem::ClPhysMapping mapping(mem.get(), messageAddress, sizeof(stSNAPSHOT_SHMEM_MSG_t));
    if (!mapping.ok()) {
        report(texts, texts.messageMap);
        return -1;
    }
    // The RTOS reads and writes this memory: every access goes through volatile words.
    volatile uint32_t* message = reinterpret_cast<volatile uint32_t*>(mapping.data());
    message[0] = command;
    // An empty function is skipped. When beforeSend fails nothing is printed here, and the notice
    // has not been sent, though the command word is already written.
    if (beforeSend && beforeSend() != 0) {
        return -1;
    }
    // Word 8 is the failed field. It is cleared before the notice goes out, so a 1 left by an
    // earlier exchange cannot pass for this command's result. Words 1 to 7 keep their old contents
    // until the RTOS writes them.
    message[8] = 0;

    stRAW_ZODO_NOTICE_t notice{kNoticeKind, messageAddress, sizeof(stSNAPSHOT_SHMEM_MSG_t), 0,
                               sizeof(stSNAPSHOT_SHMEM_MSG_t)};
    if (!sender.device().send(&notice, sizeof notice)) {
        report(texts, texts.send);
        return -1;
    }
    uint8_t received[kMessageLength] = {};
    // The received bytes are not examined. Their arrival marks the answer as ready, and the same
    // buffer is handed back in the acknowledge.
    if (!receiver.device().receive(received, sizeof received)) {
        report(texts, texts.receive);
        return -1;
    }
    if (!receiver.device().acknowledge(received, sizeof received)) {
        report(texts, texts.acknowledge);
        return -1;
    }
    // Nine words of 4 bytes are the 36 bytes of the message. They are read one at a time through
    // the volatile pointer, since memcpy takes no volatile source.
    uint32_t words[9];
    for (int i = 0; i < 9; ++i) {
        words[i] = message[i];
    }
    // The caller's record is written only here, so it stays untouched on each failure above and
    // must not be null on success.
    std::memcpy(answer, words, sizeof words);
    return 0;
}

}  // namespace rawzodo
