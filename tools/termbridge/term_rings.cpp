// The RTOS console's shared area stTERM_IO_AREA_t: an output ring the RTOS writes, an input ring the bridge writes.
#include "term_rings.h"

namespace termbridge {

// Moves bytes through two shared rings, each with one reader and one writer. Each class keeps its
// own index in a member and loads the other side's from the area whenever it needs it. A release
// store publishes an index after the bytes it covers, and an acquire load of the other side's
// index comes before the bytes are touched.
uint32_t loadWord(const uint8_t* area, size_t offset)
{
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(area + offset), __ATOMIC_ACQUIRE);
}

void storeWord(uint8_t* area, size_t offset, uint32_t value)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(area + offset), value, __ATOMIC_RELEASE);
}

ClOutputRing::ClOutputRing(uint8_t* area) : m_area(area)
{
    const uint32_t read = loadWord(area, kOutRead);
    m_read = read < kRingSize ? read : 0;
    if (m_read != read) {
        storeWord(area, kOutRead, m_read);
    }
}

bool ClOutputRing::empty() const
{
    const uint32_t write = loadWord(m_area, kOutWrite);
    return write >= kRingSize || write == m_read;
}

uint8_t ClOutputRing::take()
{
    const uint8_t byte = __atomic_load_n(m_area + kOutRing + m_read, __ATOMIC_RELAXED);
    consume(1);
    return byte;
}

size_t ClOutputRing::run(const uint8_t** data) const
{
    const uint32_t write = loadWord(m_area, kOutWrite);
    if (write >= kRingSize || write == m_read) {
        return 0;
    }
    *data = m_area + kOutRing + m_read;
    // With read 102390 and write 5 the first run is 10 bytes; after consume(10) the index wraps to
    // 0 and the next run is 5.
    return write > m_read ? write - m_read : kRingSize - m_read;
}

void ClOutputRing::consume(size_t n)
{
    m_read = static_cast<uint32_t>((m_read + n) % kRingSize);
    storeWord(m_area, kOutRead, m_read);
}

ClInputRing::ClInputRing(uint8_t* area) : m_area(area), m_write(0)
{
    storeWord(area, kInWrite, 0);
    storeWord(area, kInRead, 0);
}

bool ClInputRing::full() const
{
    const uint32_t read = loadWord(m_area, kInRead);
    // One slot stays free, so the ring holds at most 102399 bytes; filling it would make the
    // indices equal, which means empty.
    return read >= kRingSize || (m_write + 1) % kRingSize == read;
}

void ClInputRing::put(uint8_t byte)
{
    __atomic_store_n(m_area + kInRing + m_write, byte, __ATOMIC_RELAXED);
    m_write = (m_write + 1) % kRingSize;
    storeWord(m_area, kInWrite, m_write);
}

}  // namespace termbridge
