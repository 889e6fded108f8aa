// Physical memory of the simulated RTOS: the sparse memory file shared with every Linux process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cmfwk_memory.h"

namespace rtossim {

class ClPhysMemory {
public:
    ClPhysMemory() = default;
    ~ClPhysMemory();
    ClPhysMemory(const ClPhysMemory&) = delete;
    ClPhysMemory& operator=(const ClPhysMemory&) = delete;

    // Creates the file when missing and extends it to the whole physical memory; keeps
    // what it already holds. false with a reason on failure.
    bool open(const std::string& path, std::string* error);

    bool read(uint64_t address, void* data, size_t length) const;
    bool write(uint64_t address, const void* data, size_t length);
    // The text at the address up to its zero byte, at most max bytes.
    std::string readText(uint64_t address, size_t max) const;

    // Publishes the withdrawn ranges in the status page (at most cmfwk::kMaxWithdrawn).
    bool setWithdrawn(const std::vector<cmfwk::stMM_RANGE_t>& ranges);

private:
    int m_fd = -1;
};

}  // namespace rtossim
