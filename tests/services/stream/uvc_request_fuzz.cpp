// Fuzz target: the USB host's connect, setup and data stages into the gadget's request handlers; every response fits and holds only table values.
#include "uvc-gadget-ift.h"
#include "uvcGadgetPort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

std::set<uint32_t> tableIntervals()
{
    std::set<uint32_t> all;
    for (const uvcFormatTable* table : {&uvcFormatTableSuper, &uvcFormatTableOther}) {
        for (const uvcFormatEntry& format : table->formats) {
            for (const uvcFrameEntry* f = format.frames; f->width != 0; ++f) {
                for (uint32_t i : f->intervals) {
                    if (i != 0) {
                        all.insert(i);
                    }
                }
            }
        }
    }
    return all;
}

// The gadget as this program sees it: only responses arrive, and each is checked.
class ClCheckingPort : public ClUvcGadgetPort {
public:
    int queryCapabilities(uint32_t*) override { return -1; }
    int subscribeEvent(uint32_t) override { return 0; }
    int dequeueEvent(v4l2_event*) override { return -1; }
    int sendResponse(const uvc_request_data& r) override
    {
        static const std::set<uint32_t> intervals = tableIntervals();
        if (r.length != UVC_STALL_LENGTH && (r.length < 0 || r.length > 60)) {
            abort();
        }
        if (r.length == sizeof(uvc_streaming_control)) {
            uvc_streaming_control c;
            memcpy(&c, r.data, sizeof(c));
            const bool zero = c.bFormatIndex == 0 && c.bFrameIndex == 0 && c.dwFrameInterval == 0;
            if (!zero && (c.bFormatIndex < 1 || c.bFormatIndex > 2 || c.bFrameIndex < 1 || c.bFrameIndex > 7 ||
                          intervals.count(c.dwFrameInterval) == 0)) {
                abort();
            }
        }
        return 0;
    }
    int requestBuffers(uint32_t*) override { return -1; }
    int queueBuffer(uint32_t, uintptr_t, uint32_t, uint32_t) override { return -1; }
    int dequeueBuffer(uint32_t*, uintptr_t*, uint32_t*) override { return -1; }
    int streamOn() override { return -1; }
    int streamOff() override { return -1; }
    void addToWait(fd_set*, fd_set*, fd_set*, bool, int*) override {}
    void woke(const fd_set*, const fd_set*, const fd_set*, bool*, bool*) override {}
};

}  // namespace

// The handlers log every request they refuse: nothing per input reaches the run's log.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

// Input: events, each a kind byte (mod 3: connect with a speed byte, setup with 8 request bytes,
// data with a length byte and up to 60 bytes) and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClCheckingPort port;
    uvc_frame_queue queue;
    uvc_device dev;
    dev.port = &port;
    dev.queue = &queue;
    size_t at = 0;
    while (at < size) {
        const uint8_t kind = data[at++] % 3;
        v4l2_event event{};
        uvc_event* uvc = reinterpret_cast<uvc_event*>(&event.u.data);
        if (kind == 0 && at < size) {
            event.type = UVC_EVENT_CONNECT;
            uvc->speed = static_cast<usb_device_speed>(data[at++] % 8);
        } else if (kind == 1 && at + sizeof(usb_ctrlrequest) <= size) {
            event.type = UVC_EVENT_SETUP;
            memcpy(&uvc->req, data + at, sizeof(usb_ctrlrequest));
            at += sizeof(usb_ctrlrequest);
        } else if (kind == 2 && at < size) {
            event.type = UVC_EVENT_DATA;
            const size_t n = std::min<size_t>({data[at++], 60, size - at});
            uvc->data.length = static_cast<int32_t>(n);
            memcpy(uvc->data.data, data + at, n);
            at += n;
        } else {
            break;
        }
        uvc_events_process(&dev, event);
        for (int i = 0; i < UVC_CONTROL_COUNT; ++i) {
            const uvcControlRange c = uvc_control_entry(i);
            if (c.current != -1 && (c.current < c.minimum || c.current > c.maximum)) {
                abort();
            }
        }
    }
    return 0;
}
