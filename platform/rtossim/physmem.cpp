// Physical memory of the simulated RTOS: reads and writes through the file, coherent with every mapping.
#include "physmem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rtossim {

// Backs the simulated physical memory with one shared file in which a physical address is the file
// offset. open() must succeed before anything else is used: it sizes the file and publishes an
// empty status page. Text reads and the status page go through read() and write(), which refuse
// ranges outside the memory. The object owns the descriptor until it is destroyed.
ClPhysMemory::~ClPhysMemory()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool ClPhysMemory::open(const std::string& path, std::string* error)
{
    // The process umask can clear bits of this mode, which is why it is set again on the open file
    // below.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        *error = std::string("open: ") + std::strerror(errno);
        return false;
    }
    ::fchmod(m_fd, 0666);  // every process of the device maps it
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        *error = std::string("fstat: ") + std::strerror(errno);
        return false;
    }
    // Only ever grows the file; shrinking it would pull pages from under processes that have it
    // mapped.
    if (static_cast<uint64_t>(st.st_size) < cmfwk::kPhysicalMemorySize &&
        ::ftruncate(m_fd, static_cast<off_t>(cmfwk::kPhysicalMemorySize)) != 0) {
        *error = std::string("ftruncate: ") + std::strerror(errno);
        return false;
    }
    // Replaces ranges that an earlier run may have left in the file.
    return setWithdrawn({});
}

bool ClPhysMemory::read(uint64_t address, void* data, size_t length) const
{
    // Compares by subtraction because address + length could wrap around and pass: with the
    // highest 64-bit address and length 2 the sum would be 1.
    if (address > cmfwk::kPhysicalMemorySize || length > cmfwk::kPhysicalMemorySize - address) {
        return false;
    }
    return ::pread(m_fd, data, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length);
}

bool ClPhysMemory::write(uint64_t address, const void* data, size_t length)
{
    if (address > cmfwk::kPhysicalMemorySize || length > cmfwk::kPhysicalMemorySize - address) {
        return false;
    }
    return ::pwrite(m_fd, data, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length);
}

std::string ClPhysMemory::readText(uint64_t address, size_t max) const
{
    std::string text(max, '\0');
    // All max bytes must lie inside the memory; otherwise the result is empty, even if the text
    // itself would end sooner.
    if (!read(address, text.data(), max)) {
        return {};
    }
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool ClPhysMemory::setWithdrawn(const std::vector<cmfwk::stMM_RANGE_t>& ranges)
{
    if (ranges.size() > static_cast<size_t>(cmfwk::kMaxWithdrawn)) {
        return false;
    }
    // Starts from a fresh structure, so entries past ranges.size() do not keep ranges published
    // earlier.
    cmfwk::stRTOS_STATUS_t status{};
    status.magic = cmfwk::kStatusMagic;
    for (size_t i = 0; i < ranges.size(); ++i) {
        status.withdrawn[i] = ranges[i];
    }
    return write(cmfwk::kStatusPagePhys, &status, sizeof status);
}

}  // namespace rtossim
