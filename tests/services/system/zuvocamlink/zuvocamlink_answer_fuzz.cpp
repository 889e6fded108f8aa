// Fuzz target of the camera-link answer check: whatever the RTOS delivers on the answer channel.
#include "zuvocamlink.h"

#include "fuzz_root.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// A sandbox root of its own, so the client's channel opening reaches nothing of the machine,
// and no log output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::makeFuzzRoot("camlink-fuzz");
    setenv("AM_CAMERA_LOG_TARGET", "none", 1);
    return 0;
}

// Input: a flag byte (bit 0 continuation, bit 1 a total length one longer), the delivering
// identifier, then the message bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    ClZuvoZodo::getInstance();
    const uint8_t flags = data[0];
    const UINT8 id = data[1];
    // A copy of exactly the message's length, so a read past it is seen.
    std::vector<uint8_t> message(data + 2, data + size);
    const UINT32 length = static_cast<UINT32>(message.size());
    const UINT32 total = (flags & 2) != 0 ? length + 1 : length;
    ClZuvoZodo::camLinkCmdRcvCallback(id, reinterpret_cast<uintptr_t>(message.data()), length, flags & 1, total);
    return 0;
}
