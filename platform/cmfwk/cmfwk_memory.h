// Physical memory of the simulated SoC: the region table, the memory file and the RTOS status page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cmfwk {

// Every process that maps physical memory maps this one file, so all of them, the RTOS
// simulator included, see the same bytes. It is sparse and 4 GiB long: any 32-bit
// physical address is an offset into it.
constexpr const char* kMemoryDevice = "/dev/mem";
constexpr uint64_t kPhysicalMemorySize = 0x100000000ull;

// The link socket of the library and the control socket of the simulator.
constexpr const char* kLinkSocket = "/run/rtossim.sock";
constexpr const char* kControlSocket = "/run/rtossim.ctl";

struct stMM_REGION_t {
    uint32_t phys;
    uint32_t size;
    const char* name;
};

constexpr int kRegionCount = 16;
extern const stMM_REGION_t kRegions[kRegionCount];

// The page through which the RTOS tells the library which physical ranges it has
// withdrawn (CM_MM_phys_to_virt then fails for them). It lies outside every region,
// in the last page of physical memory; only the RTOS writes it.
constexpr uint32_t kStatusPagePhys = 0xFFFFF000u;
constexpr uint32_t kStatusMagic = 0x5254534Du;  // "MSTR"
constexpr int kMaxWithdrawn = 8;

struct stMM_RANGE_t {
    uint32_t base;
    uint32_t size;  // 0: slot unused
};

struct stRTOS_STATUS_t {
    uint32_t magic;
    uint32_t reserved;
    stMM_RANGE_t withdrawn[kMaxWithdrawn];
};

// The camera-link probe address, which every camera-link sender maps first.
constexpr uint32_t kCamlinkProbePhys = 0x4FE40028u;

// Index of the region holding [phys, phys + length), or -1.
int regionOf(uint64_t phys, uint64_t length = 1);

}  // namespace cmfwk
