// Camera-link memory writers: file paths and picture files put into RTOS memory through "/dev/mem".
#include "zuvocamlink.h"

#include "am_log.h"
#include "am_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The writers below each open this device for themselves, map single pages of it through
// mmio_mmap, store into the page, then unmap and close. No mapping outlives the call that made it.
constexpr const char* kMemoryDevice = "/dev/mem";

// mmap accepts only page-aligned offsets, so an RTOS address is kept as the page to map plus the
// distance into that page.
struct stADDRESS_SPLIT_t {
    UINT32 pageBase;
    UINT32 offsetBytes;  // always a multiple of 4
};

// The word address (two low bits cleared) within its page.
stADDRESS_SPLIT_t splitAddress(UINT32 address, int pageSize)
{
    // With 4096-byte pages, 0x4FE90050 gives base 0x4FE90000 and offset 0x50, which mmio_mmap
    // reports as word 20. An address that is not a multiple of 4 is rounded down to its word.
    const UINT32 word = address & ~3u;
    const UINT32 base = word - word % static_cast<UINT32>(pageSize);
    return {base, word - base};
}

int openMemory()
{
    // On Linux, O_SYNC on this device asks for an uncached mapping where the architecture offers
    // one, so that stores do not linger in the CPU cache while the RTOS reads the memory.
    return open(am::devicePath(kMemoryDevice).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
}

int pageSize()
{
    return static_cast<int>(sysconf(_SC_PAGESIZE));
}

struct stSTILL_AREA_t {
    UINT32 base;
    UINT32 size;
};

constexpr stSTILL_AREA_t kStillAreas[] = {
    {CAMLINK_STILL_AREA1_PHYS_ADDR, CAMLINK_STILL_AREA_SIZE},
    {CAMLINK_STILL_AREA2_PHYS_ADDR, CAMLINK_STILL_AREA_SIZE},
    {CAMLINK_STILL_AREA3_PHYS_ADDR, CAMLINK_STILL_AREA_SIZE},
    {CAMLINK_STILL_AREA4_PHYS_ADDR, CAMLINK_STILL_AREA_SIZE},
};

// Bytes from the address to the end of the still-image area that holds it; 0 outside every area.
UINT32 roomInStillArea(UINT32 address)
{
    for (const auto& area : kStillAreas) {
        // Subtracting the base avoids computing an end address, and the first test keeps the
        // subtraction from wrapping. 0xC733C004 lies 4 bytes into the first area and leaves
        // 0x00FFFFFC bytes.
        if (address >= area.base && address - area.base < area.size) {
            return area.size - (address - area.base);
        }
    }
    return 0;
}

// Repeats a read that a signal interrupted before any data came. Otherwise the count is passed on
// as it is: 0 at the end of the file, fewer bytes than asked for, or -1.
ssize_t readSome(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

// Maps the one page that holds the address and returns the start of that page, not the address
// itself: the caller adds *uiOffset, counted in 32-bit words. The caller must unmap the page with
// the same page size. Null means that the mapping failed.
u_int32_t* ClZuvoZodo::mmio_mmap(u_int32_t uiAddress, int prot, u_int32_t* uiOffset, int fd, int iPageSize)
{
    const stADDRESS_SPLIT_t split = splitAddress(uiAddress, iPageSize);
    *uiOffset = split.offsetBytes / 4;
    // MAP_SHARED makes the stores reach the memory itself; a private mapping would change only a
    // copy of the page.
    void* page = mmap(nullptr, static_cast<size_t>(iPageSize), prot, MAP_SHARED, fd,
                      static_cast<off_t>(split.pageBase));
    if (page == MAP_FAILED) {
        perror("mmap()");
        LOG_ERROR("mmap");
        return nullptr;
    }
    return static_cast<u_int32_t*>(page);
}

// Leaves the descriptor open in m_memoryFd, unlike the writers below, which close their own before
// they return.
int ClZuvoZodo::openMemoryDevice()
{
    m_memoryFd = openMemory();
    if (m_memoryFd < 0) {
        LOG_ERROR("error: /dev/mem not open (%d)", m_memoryFd);
        return -1;
    }
    return 0;
}

int ClZuvoZodo::writeString(UINT32 uiAddress, const char* text)
{
    // A descriptor of its own: two threads writing paths must not share one.
    const int fd = openMemory();
    if (fd < 0) {
        LOG_ERROR("error: /dev/mem not open (%d)", fd);
        return -1;
    }
    const int iPageSize = pageSize();
    const stADDRESS_SPLIT_t split = splitAddress(uiAddress, iPageSize);
    LOG_DEBUG("uiAddress:0x%08x", split.pageBase);
    LOG_DEBUG("uiDefaultAddress:0x%08x", uiAddress);
    LOG_DEBUG("uiOffset:0x%x", split.offsetBytes / 4);
    LOG_DEBUG("iPageSize:0x%x", iPageSize);

    u_int32_t offsetWords = 0;
    u_int32_t* page = mmio_mmap(uiAddress, PROT_READ | PROT_WRITE, &offsetWords, fd, iPageSize);
    if (page == nullptr) {
        close(fd);
        return -1;
    }
    const size_t length = std::strlen(text);
    LOG_DEBUG("iLength:%d", static_cast<int>(length));
    LOG_DEBUG("file path:%s", text);

    int result = 0;
    // Only one page is mapped, so the text and its terminating zero must end within it. At offset
    // 0x50 of a 4096-byte page, 4015 characters still fit; a longer text is refused whole, with
    // nothing written.
    if (split.offsetBytes + length + 1 > static_cast<size_t>(iPageSize)) {
        LOG_ERROR("error: string length over pagesize");
        result = -1;
    } else {
        std::memcpy(reinterpret_cast<char*>(page) + split.offsetBytes, text, length + 1);
    }
    // A failed unmap is only logged, since the result reports whether the text was written.
    if (munmap(page, static_cast<size_t>(iPageSize)) != 0) {
        LOG_ERROR("error: memory unmap");
    }
    close(fd);
    return result;
}

int ClZuvoZodo::setUsbStillImageFileSize(UINT32 uiAddress, UINT32 uiFileSize)
{
    const int fd = openMemory();
    if (fd < 0) {
        LOG_ERROR("error: /dev/mem not open (%d)", fd);
        return fd;
    }
    LOG_INFO("mmio_wr(uiAddress=0x%08x, uiFileSize=0x%08x(%d)): ", uiAddress, uiFileSize,
             static_cast<int>(uiFileSize));
    const int iPageSize = pageSize();
    u_int32_t offsetWords = 0;
    u_int32_t* page = mmio_mmap(uiAddress, PROT_READ | PROT_WRITE, &offsetWords, fd, iPageSize);
    if (page == nullptr) {
        close(fd);
        return -1;
    }
    // One aligned 32-bit store: the RTOS reads the word as a whole.
    *static_cast<volatile u_int32_t*>(page + offsetWords) = uiFileSize;
    munmap(page, static_cast<size_t>(iPageSize));
    close(fd);
    return 0;
}

// Copies a file into a still-image area page by page, starting at the given address. The size word
// is not written here; setUsbStillImageFileSize does that in a call of its own.
int ClZuvoZodo::usbPlayback(UINT32 uiAddress, const char* path)
{
    const int fd = openMemory();
    if (fd < 0) {
        LOG_ERROR("error: /dev/mem not open (%d)", fd);
        return fd;
    }
    LOG_INFO("mmio_wr(uiAddress=0x%08x from %s", uiAddress, path);

    // The copy stays inside the still-image area it starts in.
    UINT32 room = roomInStillArea(uiAddress);
    if (room == 0) {
        LOG_ERROR("error: 0x%08x is not in a still-image area", uiAddress);
        close(fd);
        return -1;
    }
    const int file = open(am::devicePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        LOG_ERROR("error: %s not open (%d)", path, file);
        LOG_ERROR("This file is not exist:%s", path);
        close(fd);
        return -1;
    }
    struct stat info;
    // An oversized regular file is refused before the first byte of the area changes. Other file
    // types have no usable size here, so for them only the limits in the loop count.
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > room) {
        LOG_ERROR("error: %s too large for its area (%lld > %u bytes)", path,
                  static_cast<long long>(info.st_size), room);
        close(file);
        close(fd);
        return -1;
    }

    const int iPageSize = pageSize();
    int result = 0;
    UINT32 current = uiAddress;
    for (;;) {
        u_int32_t offsetWords = 0;
        u_int32_t* page = mmio_mmap(current, PROT_READ | PROT_WRITE, &offsetWords, fd, iPageSize);
        if (page == nullptr) {
            result = -1;
            break;
        }
        // Only the first page can start in the middle. From 0xC733C004 with 4096-byte pages, the
        // first pass takes 4092 bytes and the next ones start at 0xC733D000 with 4096 each.
        const UINT32 rest = static_cast<UINT32>(iPageSize) - offsetWords * 4;
        const UINT32 want = std::min(rest, room);
        const ssize_t n = readSome(file, reinterpret_cast<char*>(page) + offsetWords * 4, want);
        if (n > 0) {
            // Both move by the same count, so current + room stays the end of the area.
            current += static_cast<UINT32>(n);
            room -= static_cast<UINT32>(n);
        }
        munmap(page, static_cast<size_t>(iPageSize));
        // Any count but a full page remainder ends the copy; a file that fills its last page
        // exactly takes one more pass, which reads 0. The test of room stops the loop before it
        // maps a page beyond the area.
        if (n != static_cast<ssize_t>(rest) || room == 0) {
            break;
        }
    }
    if (result == 0 && room == 0) {
        // The area is full: a file that grew since it was measured must not pass for complete.
        char probe;
        // A file that fits exactly reads 0 here and succeeds. When a byte is left over, the call
        // fails, but what was copied stays in the area.
        if (readSome(file, &probe, 1) > 0) {
            LOG_ERROR("error: %s too large for its area", path);
            result = -1;
        }
    }
    close(file);
    if (result == 0) {
        LOG_DEBUG("returning success");
        LOG_DEBUG("Wrote to  0x%08x from: %s", current, path);
    }
    close(fd);
    return result;
}
