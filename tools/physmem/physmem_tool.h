// Physical memory for the tools: the block mapping of "/dev/mem" and the shared-memory words the device tree names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kMemDevice = "/dev/mem";
constexpr uint32_t kPageSize = 4096;

// Maps [addr, addr + size) of "/dev/mem", opened read-write with synchronous writes on
// the first call (the descriptor stays open); the address of addr, or nullptr.
void* tool_initialize(uint32_t addr, uint32_t size);
// Maps size + addr % 4096 bytes from the page of addr; the address of addr, or nullptr.
void* tool_mm_mmap(uint32_t addr, uint32_t size);
// Unmaps what tool_initialize gave and closes "/dev/mem".
void tool_finalize(void* mapped, uint32_t addr, uint32_t size);

namespace physmem {

// A read-write shared mapping of a physical range through an open "/dev/mem"; unmapped at the end.
class ClPhysMapping {
public:
    ClPhysMapping(int memFd, uint32_t addr, size_t length);
    ~ClPhysMapping();
    ClPhysMapping(const ClPhysMapping&) = delete;
    ClPhysMapping& operator=(const ClPhysMapping&) = delete;

    bool ok() const { return m_base != nullptr; }
    // The byte at addr.
    uint8_t* data() const { return m_base == nullptr ? nullptr : m_base + m_offset; }

private:
    uint8_t* m_base = nullptr;
    size_t m_offset = 0;
    size_t m_length = 0;
};

enum eSHARED_WORD { SHARED_WORD_OK, SHARED_WORD_OPEN, SHARED_WORD_READ, SHARED_WORD_MAP };

// The device tree's "/proc/device-tree/shared_commem/" property files.
constexpr const char* kTermIoAddrProperty = "/proc/device-tree/shared_commem/term-io-addr";
constexpr const char* kTermIoSizeProperty = "/proc/device-tree/shared_commem/term-io-size";
constexpr const char* kBufAddrProperty = "/proc/device-tree/shared_commem/buf-addr";

// The 4-byte big-endian address in a property.
uint32_t propertyAddress(const uint8_t bytes[4]);

// Reads the property's address A and the 32-bit little-endian word stored at A.
// errno tells why on failure.
eSHARED_WORD readSharedWord(int memFd, const std::string& property, uint32_t* value);

}  // namespace physmem
