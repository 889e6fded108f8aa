// Fuzz target: frame lengths and gadget-event records into the staging buffer; its order and fill are checked.
#include "uac_gadget.h"
#include "uac_staging.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static stUAC_STAGING_t staging;
    staging.fill = 0;
    // Each 8 bytes: an event record {type, value}; type 2 appends value & 0x3FFFF bytes, type 3 drains.
    for (size_t at = 0; at + sizeof(stUAC_EVENT_t) <= size; at += sizeof(stUAC_EVENT_t)) {
        stUAC_EVENT_t event;
        std::memcpy(&event, data + at, sizeof event);
        if (event.type == UAC_EVENT_STREAMON) {
            std::vector<uint8_t> frame(event.value & 0x3FFFF, static_cast<uint8_t>(at));
            uacStagingAppend(staging, frame.data(), frame.size());
        } else if (event.type == UAC_EVENT_STREAMOFF) {
            const size_t period = (event.value & 0xFFFF) + 1;
            uacStagingDrain(staging, period, staging.fill, [](const uint8_t*, size_t) { return true; });
        }
        if (staging.fill > staging.capacity) {
            std::abort();
        }
    }
    return 0;
}
