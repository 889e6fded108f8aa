// Fuzz target: deliveries on the camera event channel into camevents' receive callback and its slot.
#include "camevents_receiver.h"
#include "fuzz_root.h"

#include <cstdint>
#include <vector>

// What the code prints per input goes nowhere.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::quietStandardOutput();
    return 0;
}

// Input: byte 0 flags (bit 0 another handle, bit 1 continuation, bit 2 announced total differs),
// then the delivered bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    camevents::setReceiveHandle(0x10);
    camevents::camera_event_rcv_callback((flags & 1) != 0 ? 0x11 : 0x10,
                                         bytes.empty() ? 0 : reinterpret_cast<uintptr_t>(bytes.data()), length,
                                         (flags & 2) != 0 ? 1 : 0, (flags & 4) != 0 ? length + 4 : length);
    stCAMLINK_EVENT_t event;
    if (camevents::takeEvent(event)) {
        camevents::scriptArgv(event);
        camevents::errorScriptArgv(event);
    }
    return 0;
}
