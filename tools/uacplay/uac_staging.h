// Staging buffer of the USB-audio bridge: audio frames appended by the receive context, whole periods taken
// out by the main loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr size_t UAC_STAGING_CAPACITY = 192000;

struct stUAC_STAGING_t {
    int event_fd = -1;
    std::atomic<bool> streaming{false};
    uint8_t data[UAC_STAGING_CAPACITY];
    size_t fill = 0;
    size_t capacity = UAC_STAGING_CAPACITY;
    std::mutex mutex;
};

// Appends a frame (lock held by the caller): when it would overflow, the oldest bytes go; a frame longer than
// the whole buffer leaves its newest capacity bytes.
void uacStagingAppend(stUAC_STAGING_t& staging, const uint8_t* frame, size_t length);

// Takes whole periods out (lock held by the caller): write(offset, bytes) returns false to stop; at most
// maxBytes. The bytes left over move to the start. Returns the bytes taken.
template <typename Write>
size_t uacStagingDrain(stUAC_STAGING_t& staging, size_t periodBytes, size_t maxBytes, Write write)
{
    size_t offset = 0;
    size_t budget = maxBytes < staging.fill ? maxBytes : staging.fill;
    while (periodBytes > 0 && budget >= periodBytes) {
        if (!write(staging.data + offset, periodBytes)) {
            break;
        }
        offset += periodBytes;
        budget -= periodBytes;
    }
    staging.fill -= offset;
    if (offset > 0 && staging.fill > 0) {
        __builtin_memmove(staging.data, staging.data + offset, staging.fill);
    }
    return offset;
}
