// Fuzz target: deliveries on the answer channel of the camera-link tools against a request in flight.
#include "camlink_exchange.h"
#include "fuzz_root.h"

#include <cstdint>
#include <cstring>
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
    camlinktool::armExchange(0x11, 0x80010100u, 0x300);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    camlinktool::answerCallback((flags & 1) != 0 ? 0x12 : 0x11,
                                bytes.empty() ? 0 : reinterpret_cast<uintptr_t>(bytes.data()), length,
                                (flags & 2) != 0 ? 1 : 0, (flags & 4) != 0 ? length + 1 : length);
    return 0;
}
