// Physical memory for the tools: the block mapping of "/dev/mem" and the shared-memory words the device tree names.
#include "physmem_tool.h"

#include "am_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Gives tools pointers to physical memory and reads words whose addresses the device tree holds.
// The tool_ functions share this one descriptor: tool_initialize opens it, tool_mm_mmap needs it
// open, and tool_finalize closes it. ClPhysMapping and readSharedWord work on a descriptor the
// caller passes in and do not touch this one.
int g_memFd = -1;

}  // namespace

void* tool_mm_mmap(uint32_t addr, uint32_t size)
{
    if (g_memFd < 0) {
        std::printf("[ERROR]%s: not ready \n", "tool_mm_mmap");
        return nullptr;
    }
    // mmap takes only page-aligned offsets, so the mapping starts earlier and the pointer is moved
    // back up. Address 0x1010 with size 0x20 maps 0x30 bytes from 0x1000 and returns base + 0x10.
    const uint32_t offset = addr % kPageSize;
    void* base = ::mmap(nullptr, static_cast<size_t>(size) + offset, PROT_READ | PROT_WRITE, MAP_SHARED, g_memFd,
                        static_cast<off_t>(addr - offset));
    return base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base) + offset;
}

void* tool_initialize(uint32_t addr, uint32_t size)
{
    if (g_memFd < 0) {
        g_memFd = ::open(am::devicePath(kMemDevice).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
        if (g_memFd < 0) {
            std::printf("[ERROR]%s: failed to open %s \n", "tool_initialize", kMemDevice);
            return nullptr;
        }
    }
    return tool_mm_mmap(addr, size);
}

// Pass the same addr and size as at mapping time, since the page start and length are worked out
// again from them. The descriptor is closed even when mapped is null.
void tool_finalize(void* mapped, uint32_t addr, uint32_t size)
{
    if (mapped != nullptr) {
        const uint32_t offset = addr % kPageSize;
        ::munmap(static_cast<uint8_t*>(mapped) - offset, static_cast<size_t>(size) + offset);
    }
    if (g_memFd >= 0) {
        ::close(g_memFd);
        g_memFd = -1;
    }
}

namespace physmem {

ClPhysMapping::ClPhysMapping(int memFd, uint32_t addr, size_t length)
{
    m_offset = addr % kPageSize;
    m_length = length + m_offset;
    void* base = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_SHARED, memFd, static_cast<off_t>(addr - m_offset));
    m_base = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
}

ClPhysMapping::~ClPhysMapping()
{
    if (m_base != nullptr) {
        ::munmap(m_base, m_length);
    }
}

uint32_t propertyAddress(const uint8_t bytes[4])
{
    // The casts come before the shifts because a byte promotes to signed int, where a top byte of
    // 0x80 or more would reach the sign bit. Bytes 12 34 56 78 in hex give 0x12345678.
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

eSHARED_WORD readSharedWord(int memFd, const std::string& property, uint32_t* value)
{
    const int fd = ::open(am::devicePath(property).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SHARED_WORD_OPEN;
    }
    uint8_t bytes[4];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    // Saved because close may change errno.
    const int readError = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof bytes)) {
        // A short read sets no errno, so EIO stands in for it.
        errno = n < 0 ? readError : EIO;
        return SHARED_WORD_READ;
    }
    const uint32_t addr = propertyAddress(bytes);
    // Only the page holding the word is mapped.
    ClPhysMapping page(memFd, addr - addr % kPageSize, kPageSize);
    // A word starting beyond offset 4092 would run past the single mapped page.
    if (!page.ok() || addr % kPageSize > kPageSize - sizeof(uint32_t)) {
        return SHARED_WORD_MAP;
    }
    std::memcpy(value, page.data() + addr % kPageSize, sizeof *value);
    return SHARED_WORD_OK;
}

}  // namespace physmem
