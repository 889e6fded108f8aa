// Fuzz target: RTOS stream notices into callback_camif and camLinkStreamCallback; each whole valid-magic notice is released exactly once.
#include "feedward.h"
#include "streamChannel.h"

#include "fake_stream_link.h"
#include "fuzz_root.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool g_translates = true;
int g_keep = 0;

int keepOrNot(stSTREAM_NOTICE_t* notice, void*)
{
    // A kept frame is given back by its owner, as the gadget does when the host returns it.
    if (g_keep != 0) {
        camlink_release_buffer(notice);
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {
uintptr_t CM_MM_phys_to_virt(uintptr_t phys)
{
    return g_translates ? phys : CM_MM_INVALID_ADDR;
}
uintptr_t CM_MM_virt_to_phys(uintptr_t virt) { return virt; }
}

// A sandbox root of its own: a picture file (stream 10) finds no mounted medium there.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::makeFuzzRoot("stream-notice-fuzz");
    // The receivers print a line for every notice they refuse.
    am::testkit::quietStandardOutput();
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    const stSTREAM_CALLBACKS_t callbacks = {keepOrNot, keepOrNot, keepOrNot, keepOrNot, keepOrNot, nullptr};
    Stream_zodo_ch_init(&callbacks, 0, 0, 6, 7);
    return 0;
}

// Input: byte 0 bit 0 the receiver (1: message 11's), bit 1 untranslatable addresses, bit 2 the
// callbacks keep the frame, bit 3 the continuation flag; then the delivered bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uintptr_t address = bytes.empty() ? 0 : reinterpret_cast<uintptr_t>(bytes.data());
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const uint32_t cont = (data[0] >> 3) & 1;
    g_translates = (data[0] & 2) == 0;
    g_keep = (data[0] >> 2) & 1;
    fake_link::releases = 0;
    // A frame of stream 10 would be written from its address: only the memory of this input is real.
    if (bytes.size() >= 44) {
        const uint32_t here = static_cast<uint32_t>(address);
        memcpy(&bytes[40], &here, 4);
        const uint32_t small = 4;
        memcpy(&bytes[36], &small, 4);
    }
    if ((data[0] & 1) != 0) {
        apps_service::feedward::s_streamReceiveChannel = fake_link::kNoticeHandle;
        apps_service::feedward::s_streamSendChannel = fake_link::kReleaseHandle;
        apps_service::feedward::camLinkStreamCallback(fake_link::kNoticeHandle, address, length, cont, length);
    } else {
        callback_camif(fake_link::kNoticeHandle, address, length, cont, length);
    }
    uint32_t magic = 0;
    if (bytes.size() >= 4) {
        memcpy(&magic, bytes.data(), 4);
    }
    const bool whole = length >= sizeof(stSTREAM_NOTICE_t) && cont == 0 && magic == ZODO_STREAM_NOTICE_MAGIC;
    if (fake_link::releases != (whole ? 1 : 0)) {
        abort();
    }
    return 0;
}
