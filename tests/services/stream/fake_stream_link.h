// The stream channels of an in-process test program: the link library's ZODO calls answered here, releases counted.
// Include in one file of the program: its definitions take the place of the library's.
#pragma once

#include "cmfwk.h"
#include "zodo_frames.h"

#include <atomic>
#include <cstring>

namespace fake_link {

// Handles are 0x10 + channel: 0x16 notices, 0x17 releases.
constexpr uint8_t kNoticeHandle = 0x16;
constexpr uint8_t kReleaseHandle = 0x17;

inline std::atomic<int> releases{0};                       // releases sent on channel 7
inline std::atomic<CM_ZODO_ReceiverCB> receiver{nullptr};  // the receiver registered last

}  // namespace fake_link

extern "C" {
int CM_ZODO_Open(int channel, uint8_t* handle)
{
    *handle = static_cast<uint8_t>(0x10 + channel);
    return 0;
}

int CM_ZODO_Close(uint8_t)
{
    return 0;
}

int CM_ZODO_SetReceiverCB(uint8_t, CM_ZODO_ReceiverCB callback)
{
    fake_link::receiver = callback;
    return 0;
}

int CM_ZODO_Send(uint8_t handle, const void* data, uint32_t length, int)
{
    uint32_t magic = 0;
    if (handle == fake_link::kReleaseHandle && length == sizeof(stSTREAM_RELEASE_t)) {
        memcpy(&magic, data, sizeof(magic));
        if (magic == ZODO_STREAM_RELEASE_MAGIC) {
            fake_link::releases.fetch_add(1, std::memory_order_release);
        }
    }
    return 0;
}
}
