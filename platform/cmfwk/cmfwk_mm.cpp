// Shared-memory map of the RTOS link library: the regions of the physical-memory file, mapped low.
#include "cmfwk.h"
#include "cmfwk_memory.h"

#include "am_path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

constexpr uint64_t k4GiB = 0x100000000ull;

struct stMAPPED_t {
    uintptr_t virt = 0;  // 0: not mapped
};

// Filled once under g_openMutex, read without a lock after g_open is seen set.
stMAPPED_t g_mapped[cmfwk::kRegionCount];
const volatile cmfwk::stRTOS_STATUS_t* g_status = nullptr;
std::atomic<bool> g_open{false};
std::mutex g_openMutex;

bool below4GiB(void* p, size_t size)
{
    return p != MAP_FAILED && reinterpret_cast<uintptr_t>(p) + size <= k4GiB;
}

// Maps size bytes of the file at offset phys: at the same virtual address where that range
// is free, else anywhere below 4 GiB, so that the address fits a 32-bit frame word.
void* mapLow(int fd, uint32_t phys, size_t size)
{
    const int prot = PROT_READ | PROT_WRITE;
    void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(phys));
    void* p = ::mmap(want, size, prot, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, phys);
    if (p == want) {
        return p;
    }
    if (p != MAP_FAILED) {
        ::munmap(p, size);  // a kernel without MAP_FIXED_NOREPLACE took it as a hint
    }
#ifdef MAP_32BIT
    p = ::mmap(nullptr, size, prot, MAP_SHARED | MAP_32BIT, fd, phys);
    if (below4GiB(p, size)) {
        return p;
    }
    if (p != MAP_FAILED) {
        ::munmap(p, size);
    }
#endif
    for (uintptr_t hint = 0xF0000000u; hint >= 0x10000000u; hint -= 0x10000000u) {
        p = ::mmap(reinterpret_cast<void*>(hint), size, prot, MAP_SHARED, fd, phys);
        if (below4GiB(p, size)) {
            return p;
        }
        if (p != MAP_FAILED) {
            ::munmap(p, size);
        }
    }
    return nullptr;
}

bool ensureOpen()
{
    if (g_open.load(std::memory_order_acquire)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(g_openMutex);
    if (g_open.load(std::memory_order_relaxed)) {
        return true;
    }
    const int fd = ::open(am::devicePath(cmfwk::kMemoryDevice).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < cmfwk::kPhysicalMemorySize) {
        ::close(fd);  // the RTOS has not laid out its memory yet
        return false;
    }
    void* status = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, cmfwk::kStatusPagePhys);
    if (status == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    for (int i = 0; i < cmfwk::kRegionCount; ++i) {
        void* p = mapLow(fd, cmfwk::kRegions[i].phys, cmfwk::kRegions[i].size);
        g_mapped[i].virt = reinterpret_cast<uintptr_t>(p);
    }
    ::close(fd);  // the mappings keep the file
    g_status = static_cast<const volatile cmfwk::stRTOS_STATUS_t*>(status);
    g_open.store(true, std::memory_order_release);
    return true;
}

bool withdrawn(uintptr_t phys)
{
    if (g_status->magic != cmfwk::kStatusMagic) {
        return false;
    }
    for (int i = 0; i < cmfwk::kMaxWithdrawn; ++i) {
        const uint64_t base = g_status->withdrawn[i].base;
        const uint64_t size = g_status->withdrawn[i].size;
        if (size != 0 && phys >= base && phys - base < size) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

int cm_mm_open(void)
{
    return ensureOpen() ? 0 : -1;
}

int CM_MM_getPhysAddrInfo(int region, uintptr_t* phys, size_t* size)
{
    if (region < 0 || region >= cmfwk::kRegionCount || phys == nullptr || size == nullptr) {
        return -1;
    }
    *phys = cmfwk::kRegions[region].phys;
    *size = cmfwk::kRegions[region].size;
    return 0;
}

int CM_MM_Get_SharedMemory_Max(void)
{
    return cmfwk::kRegionCount;
}

uintptr_t CM_MM_phys_to_virt(uintptr_t phys)
{
    if (!ensureOpen()) {
        return CM_MM_INVALID_ADDR;
    }
    const int region = cmfwk::regionOf(phys);
    if (region < 0 || g_mapped[region].virt == 0 || withdrawn(phys)) {
        return CM_MM_INVALID_ADDR;
    }
    return g_mapped[region].virt + (phys - cmfwk::kRegions[region].phys);
}

uintptr_t CM_MM_virt_to_phys(uintptr_t virt)
{
    if (!g_open.load(std::memory_order_acquire)) {
        return CM_MM_INVALID_ADDR;
    }
    for (int i = 0; i < cmfwk::kRegionCount; ++i) {
        const uintptr_t base = g_mapped[i].virt;
        if (base != 0 && virt >= base && virt - base < cmfwk::kRegions[i].size) {
            return cmfwk::kRegions[i].phys + (virt - base);
        }
    }
    return CM_MM_INVALID_ADDR;
}

}  // extern "C"
