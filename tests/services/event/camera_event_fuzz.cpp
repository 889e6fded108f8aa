// Fuzz target: any bytes as one delivery of the camera event channel, accepted or refused, then decoded.
#include "cameraEvent.h"

#include "am_json.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the continuation flag the library would pass; the rest is the message.
    const uint32_t cont = size > 0 ? (data[0] & 1u) : 0;
    const uint8_t* message = size > 0 ? data + 1 : data;
    const size_t length = size > 0 ? size - 1 : 0;
    stCAMLINK_EVENT_t frame;
    if (!acceptCameraEvent(true, length > 0 ? message : nullptr, static_cast<uint32_t>(length), cont, frame)) {
        return 0;
    }
    const stCAMERA_EVENT_ACTION_t action = decodeCameraEvent(frame);
    if (action.queue) {
        // Every body is JSON text that fits one message.
        if (action.body.size() >= 1536 || am::json::parse(action.body).is_discarded()) {
            std::abort();
        }
    }
    if (action.writes.size() > 3) {
        std::abort();
    }
    return 0;
}
