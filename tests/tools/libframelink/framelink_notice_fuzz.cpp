// Fuzz target: stream notices into callback_camif and meta notices into callback_meta_shared, as delivered.
#include "framelink.h"

#include "fuzz_root.h"

#include <cstdint>
#include <vector>

namespace {

void keep(void* notice)
{
    volatile uint32_t first = *static_cast<const uint32_t*>(notice);
    (void)first;
}

}  // namespace

// A sandbox root of its own, so the mapping and the sends reach nothing of the machine.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::quietStandardOutput();
    am::testkit::makeFuzzRoot("framelink-fuzz");
    return 0;
}

// Input: byte 0 selects the receiver (bit 0: meta) and the mapping (bit 1: addresses physical),
// then the delivered bytes. No channel is open, so every release or answer send fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uintptr_t address = bytes.empty() ? 0 : reinterpret_cast<uintptr_t>(bytes.data());
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const bool physical = (data[0] & 2) != 0;
    stSTREAM_CALLBACKS_t table = {keep, keep, keep, keep, keep, keep};
    func_p = table;
    func_p_meta = keep;
    if ((data[0] & 1) != 0) {
        phys_addr_meta_on = physical ? 1 : 0;
        callback_meta_shared(meta_ts_id, address, length, 0, length);
    } else {
        phys_addr_on = physical ? 1 : 0;
        callback_camif(ts_id, address, length, 0, length);
    }
    return 0;
}
