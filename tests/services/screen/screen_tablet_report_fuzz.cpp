// Fuzz target: any stream of input events through the overlay's tablet report decoder.
#include "ClDrawImage.h"
#include "screen_fuzz_support.h"

#include <cstring>

// Byte 0 picks the series; then 8 bytes an event: type (mod 30, so the tablet's own types
// come often), code (33 and 34 half the time), value (4 bytes).
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ClScreenMsgProc& model = screen_fuzz::model();
    static const bool ready = [&model] {
        model.camerajsonExistNotify("JP");
        model.slotRecvChangeStateLive();
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    ClDrawImage decoder;
    decoder.setTabletSeries(static_cast<TABLET_DEVICE_SERIES>(data[0] % 3));
    for (size_t at = 1; at + 8 <= size; at += 8) {
        input_event event{};
        event.type = static_cast<uint16_t>(data[at] % 30);
        event.code = static_cast<uint16_t>(data[at + 1] & 0x80 ? 33 + (data[at + 1] & 1) : data[at + 2]);
        std::memcpy(&event.value, data + at + 4, 4);
        decoder.decodeInputEvent(event);
    }
    if (decoder.eventQueue().size() > ClDrawImage::kEventQueueBound) {
        __builtin_trap();
    }
    for (const stPenEvent_t& e : decoder.eventQueue()) {
        // Pen positions stay inside what 16 bits of report can say.
        if (e.x1 > 3276 || e.y1 > 3145 || e.x1 < -1 || e.y1 < -1) {
            __builtin_trap();
        }
    }
    return 0;
}
