// Fuzz target: the bridge's ring reader and writer against indices and bytes an RTOS might leave in the area.
#include "term_rings.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace termbridge;
    // An exact-size heap area, so any access past the rings is caught.
    std::vector<uint8_t> area(kAreaSize);
    size_t at = 0;
    auto next = [&](uint32_t* v) {
        if (at + 4 > size) {
            return false;
        }
        *v = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
             static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint32_t v = 0;
    if (next(&v)) {
        storeWord(area.data(), kOutRead, v % 4 == 0 ? v : v % kRingSize);
    }
    ClOutputRing output(area.data());
    ClInputRing input(area.data());
    // Each step: the RTOS sets an index, then the bridge takes or puts what it may.
    while (next(&v)) {
        const uint32_t index = (v & 1) != 0 ? v >> 1 : (v >> 1) % (kRingSize + 2);
        switch (v % 3) {
        case 0: {
            storeWord(area.data(), kOutWrite, index);
            const uint8_t* run = nullptr;
            const size_t n = output.run(&run);
            volatile uint8_t sink = 0;
            for (size_t i = 0; i < n; ++i) {
                sink = sink + run[i];
            }
            output.consume(n / 2);
            break;
        }
        case 1:
            storeWord(area.data(), kOutWrite, index);
            for (int i = 0; i < 300 && !output.empty(); ++i) {
                output.take();
            }
            break;
        default:
            storeWord(area.data(), kInRead, index);
            for (int i = 0; i < 300 && !input.full(); ++i) {
                input.put(static_cast<uint8_t>(i));
            }
            break;
        }
        if (loadWord(area.data(), kOutRead) >= kRingSize || loadWord(area.data(), kInWrite) >= kRingSize) {
            __builtin_trap();  // the bridge's own indices stay in the ring
        }
    }
    return 0;
}
