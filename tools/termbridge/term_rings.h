// The RTOS console's shared area stTERM_IO_AREA_t: an output ring the RTOS writes, an input ring the bridge writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace termbridge {

constexpr uint32_t kRingSize = 102400;

// Byte offsets of stTERM_IO_AREA_t (little-endian words).
constexpr size_t kActive = 0;
constexpr size_t kOutWrite = 4;     // the RTOS's
constexpr size_t kOutRead = 8;      // the bridge's
constexpr size_t kOutRing = 12;
constexpr size_t kInWrite = 102412; // the bridge's
constexpr size_t kInRead = 102416;  // the RTOS's
constexpr size_t kInRing = 102420;
constexpr uint32_t kAreaSize = 204820;

// A 32-bit word of the area, read and written whole; a store orders after the bytes it covers.
uint32_t loadWord(const uint8_t* area, size_t offset);
void storeWord(uint8_t* area, size_t offset, uint32_t value);

// The reading side of the output ring. Indices outside 0 to 102399, which only a broken
// writer leaves, make the ring read as empty: nothing beyond the ring is ever touched.
class ClOutputRing {
public:
    explicit ClOutputRing(uint8_t* area);

    bool empty() const;
    // The next byte; call only when not empty.
    uint8_t take();
    // The bytes up to the write index or the ring's end, whichever comes first; 0 when empty.
    size_t run(const uint8_t** data) const;
    // Marks n bytes of the run read.
    void consume(size_t n);

private:
    uint8_t* m_area;
    uint32_t m_read;  // our copy of the read index
};

// The writing side of the input ring; the bridge starts it with both indices 0.
class ClInputRing {
public:
    explicit ClInputRing(uint8_t* area);

    // Full when the next write index would meet the read index, or the RTOS's index is out of range.
    bool full() const;
    // Stores one byte; call only when not full.
    void put(uint8_t byte);

private:
    uint8_t* m_area;
    uint32_t m_write;
};

}  // namespace termbridge
