// Frame data of a notice: its address as this process reaches it, checked to lie within one mapped region.
#pragma once

#include "cmfwk.h"

#include <cstdint>

namespace framelink {

// addr is the notice's data word: physical (mapped here) when physical is true, else already mapped.
// nullptr when the length bytes from there do not lie within one mapped region (an empty frame: the
// start alone must).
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
    if (first == CM_MM_INVALID_ADDR) {
        return nullptr;
    }
    if (length > 0) {
        const uintptr_t last = CM_MM_virt_to_phys(virt + length - 1);
        if (last == CM_MM_INVALID_ADDR || last - first != length - 1) {
            return nullptr;
        }
    }
    return reinterpret_cast<const uint8_t*>(virt);
}

}  // namespace framelink
