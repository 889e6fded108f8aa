// Frame data of a notice: its address as this process reaches it, checked to lie within one mapped region.
#pragma once

#include "cmfwk.h"

#include <cstddef>
#include <cstdint>

namespace framelink {

// The physical base and size of the region that holds phys; false when none does.
inline bool regionHolding(uintptr_t phys, uintptr_t* base, size_t* size)
{
    const int count = CM_MM_Get_SharedMemory_Max();
    for (int region = 0; region < count; ++region) {
        if (CM_MM_getPhysAddrInfo(region, base, size) == 0 && phys >= *base && phys - *base < *size) {
            return true;
        }
    }
    return false;
}

// addr is the notice's data word: physical (mapped here) when physical is true, else already mapped.
// nullptr when the length bytes from there do not lie within the one region that holds the start (an
// empty frame: the start alone must). The regions tile the window, so a range that runs on into the
// next one is refused too, not only one past the mapped memory.
inline const uint8_t* frameData(uint32_t addr, uint32_t length, bool physical)
{
    uintptr_t virt = addr;
    if (physical) {
        virt = CM_MM_phys_to_virt(addr);
    }
    if (virt == CM_MM_INVALID_ADDR || virt == 0xFFFFFFFFu) {
        return nullptr;
    }
    const uintptr_t first = CM_MM_virt_to_phys(virt);
    uintptr_t base = 0;
    size_t size = 0;
    if (first == CM_MM_INVALID_ADDR || !regionHolding(first, &base, &size)) {
        return nullptr;
    }
    if (length > size - (first - base)) {
        return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(virt);
}

}  // namespace framelink
