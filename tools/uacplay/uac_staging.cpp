/*
 * Appends to a linear buffer whose oldest byte is at data[0].
 */
#include "uac_staging.h"

#include <cstring>

void uacStagingAppend(stUAC_STAGING_t& staging, const uint8_t* frame, size_t length)
{
    if (length == 0) {
        return;
    }
    if (length >= staging.capacity) {
        std::memcpy(staging.data, frame + (length - staging.capacity), staging.capacity);
        staging.fill = staging.capacity;
        return;
    }
    if (staging.fill + length > staging.capacity) {
        // With capacity 10, fill 8 and length 5, d is 3: bytes 3 to 7 move to the start and the
        // append ends at 10.
        const size_t d = staging.fill + length - staging.capacity;
        std::memmove(staging.data, staging.data + d, staging.fill - d);
        staging.fill -= d;
    }
    std::memcpy(staging.data + staging.fill, frame, length);
    staging.fill += length;
}
