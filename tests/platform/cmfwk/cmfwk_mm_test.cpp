// RTOS link library memory map against a running rtossim: the region table, shared bytes, withdrawn memory.
#include "cmfwk.h"
#include "rtossim_testkit.h"

#include "am_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using am::testkit::RtosSim;
using am::testkit::RtosSimEnvironment;

namespace {

// Checks how the library translates between the RTOS's physical addresses and this process's own,
// and that both sides see the same bytes. One simulator, registered here as a global environment,
// serves the whole program, and the fixture resets it before and after each test. The tests look
// regions up through region() and compare the library's view with the simulator's and with a
// direct mapping of the memory device.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RtosSimEnvironment);

RtosSim& sim()
{
    return RtosSimEnvironment::sim();
}

constexpr uint64_t k4GiB = 0x100000000ull;
constexpr uintptr_t kProbe = 0x4FE40028u;
constexpr uintptr_t kPathBuffer = 0x4FE90050u;

struct stREGION_t {
    uintptr_t phys;
    size_t size;
};

// A failed lookup is recorded but does not end the test, because a function that returns a value
// cannot use ASSERT; the entry starts as zeros.
stREGION_t region(int i)
{
    stREGION_t r{0, 0};
    EXPECT_EQ(CM_MM_getPhysAddrInfo(i, &r.phys, &r.size), 0);
    return r;
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().reset();
        // A failure here is fatal, so gtest skips the test body and nothing is translated without
        // an open map.
        ASSERT_EQ(cm_mm_open(), 0);
    }
    void TearDown() override { sim().reset(); }
};

TEST_F(MemoryTest, TheRegionTableHoldsTheDisplayTheMetaBlockAndTheProbeBelow4GiB)
{
    ASSERT_EQ(CM_MM_Get_SharedMemory_Max(), 16);
    EXPECT_GE(region(CM_MM_REGION_OSD).size, 0x280u + 24u * 0x50000u);  // records and 24 buffer slots
    EXPECT_GE(region(CM_MM_REGION_META).size, 0x50010u + 40u);
    bool probeInside = false;
    for (int i = 0; i < 16; ++i) {
        const stREGION_t a = region(i);
        EXPECT_GT(a.size, 0u);
        // The end is exclusive: a region may finish exactly at 4 GiB, its last byte then being
        // 0xFFFFFFFF.
        EXPECT_LE(a.phys + a.size, k4GiB);
        EXPECT_EQ(a.phys % 4096, 0u);
        probeInside |= kProbe >= a.phys && kProbe < a.phys + a.size;
        for (int j = i + 1; j < 16; ++j) {
            const stREGION_t b = region(j);
            // Two half-open ranges are apart when one ends at or before the start of the other, so
            // regions that touch are accepted. Starting j at i + 1 compares each pair once.
            EXPECT_TRUE(a.phys + a.size <= b.phys || b.phys + b.size <= a.phys) << i << " overlaps " << j;
        }
    }
    EXPECT_TRUE(probeInside);
    const stREGION_t camlink = region(CM_MM_REGION_CAMLINK);
    EXPECT_TRUE(kPathBuffer >= camlink.phys && kPathBuffer < camlink.phys + camlink.size);

    // Starting from 1 rather than 0 shows that a refused lookup leaves both outputs as they were,
    // not merely cleared.
    uintptr_t phys = 1;
    size_t size = 1;
    EXPECT_EQ(CM_MM_getPhysAddrInfo(16, &phys, &size), -1);
    EXPECT_EQ(CM_MM_getPhysAddrInfo(-1, &phys, &size), -1);
    EXPECT_EQ(CM_MM_getPhysAddrInfo(0, nullptr, &size), -1);
    EXPECT_EQ(phys, 1u);
    EXPECT_EQ(size, 1u);
}

TEST_F(MemoryTest, EveryRegionIsMappedBelow4GiBAndTranslatesBothWays)
{
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const stREGION_t r = region(i);
        const uintptr_t v = CM_MM_phys_to_virt(r.phys);
        ASSERT_NE(v, CM_MM_INVALID_ADDR);
        EXPECT_LE(v + r.size, k4GiB);
        // The last byte is checked as well as the first, so the whole region has to be mapped with
        // one constant offset; phys + size would already lie outside it.
        EXPECT_EQ(CM_MM_phys_to_virt(r.phys + r.size - 1), v + r.size - 1);
        EXPECT_EQ(CM_MM_virt_to_phys(v), r.phys);
        EXPECT_EQ(CM_MM_virt_to_phys(v + r.size - 1), r.phys + r.size - 1);
    }
    int local = 0;
    EXPECT_EQ(CM_MM_virt_to_phys(reinterpret_cast<uintptr_t>(&local)), CM_MM_INVALID_ADDR);
}

TEST_F(MemoryTest, AddressesOutsideEveryRegionDoNotTranslate)
{
    // 0xC733C000 must be refused here although the memory device can map it, as the test of that
    // device shows.
    const uintptr_t outside[] = {0, 0x3FFFFFFFu, 0x50000000u, 0xC733C000u, 0xFFFFF000u, 0xFFFFFFFFu};
    for (uintptr_t a : outside) {
        EXPECT_EQ(CM_MM_phys_to_virt(a), CM_MM_INVALID_ADDR) << std::hex << a;
    }
}

TEST_F(MemoryTest, WhatOneSideWritesTheOtherReads)
{
    // Linux writes the display region; the RTOS reads it.
    const stREGION_t osd = region(CM_MM_REGION_OSD);
    auto* records = reinterpret_cast<char*>(CM_MM_phys_to_virt(osd.phys + 0x280));
    ASSERT_NE(reinterpret_cast<uintptr_t>(records), CM_MM_INVALID_ADDR);
    std::memcpy(records, "picture plane", 13);
    EXPECT_EQ(sim().readMemory(osd.phys + 0x280, 13), "picture plane");

    // The RTOS writes the meta block; Linux reads it.
    const stREGION_t meta = region(CM_MM_REGION_META);
    sim().writeMemory(meta.phys + 0x50010, "meta block");
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(CM_MM_phys_to_virt(meta.phys + 0x50010)), "meta block", 10), 0);
}

TEST_F(MemoryTest, TheMemoryDeviceShowsTheSameBytesAtTheirPhysicalOffsets)
{
    const int fd = ::open(am::devicePath("/dev/mem").c_str(), O_RDWR | O_SYNC);
    ASSERT_GE(fd, 0);
    const long page = ::sysconf(_SC_PAGESIZE);
    // The path buffer, as the hub writes it through "/dev/mem".
    const uintptr_t base = kPathBuffer & ~static_cast<uintptr_t>(page - 1);
    // mmap takes only page-aligned offsets, so base is the address rounded down: with 4096-byte
    // pages 0x4FE90050 becomes 0x4FE90000 and the path goes 0x50 bytes into the mapping.
    // MAP_SHARED makes the write visible to the simulator.
    void* p = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(base));
    ASSERT_NE(p, MAP_FAILED);
    const char path[] = "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG";
    // sizeof counts the terminating zero, which both readers below need to find the end of the
    // path.
    std::memcpy(static_cast<char*>(p) + (kPathBuffer - base), path, sizeof path);
    EXPECT_EQ(sim().readText(kPathBuffer), path);
    EXPECT_STREQ(reinterpret_cast<const char*>(CM_MM_phys_to_virt(kPathBuffer)), path);
    ::munmap(p, static_cast<size_t>(page));

    // A still-image area lies outside the regions: only "/dev/mem" reaches it.
    const uintptr_t still = 0xC733C000u;
    p = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(still));
    ASSERT_NE(p, MAP_FAILED);
    const uint32_t size = 123456;
    std::memcpy(p, &size, 4);
    EXPECT_EQ(sim().readMemory(still, 4), std::string(reinterpret_cast<const char*>(&size), 4));
    sim().writeMemory(still + 4, "JFIF");
    EXPECT_EQ(std::memcmp(static_cast<char*>(p) + 4, "JFIF", 4), 0);
    ::munmap(p, static_cast<size_t>(page));
    ::close(fd);
}

TEST_F(MemoryTest, TheRtosCanWithdrawTheProbeAddressOrAllOfItsMemory)
{
    // Kept for comparison: once a fault is lifted, the probe must translate to the same address as
    // before.
    const uintptr_t probe = CM_MM_phys_to_virt(kProbe);
    ASSERT_NE(probe, CM_MM_INVALID_ADDR);
    sim().setFault("probe", true);
    EXPECT_EQ(CM_MM_phys_to_virt(kProbe), CM_MM_INVALID_ADDR);
    EXPECT_NE(CM_MM_phys_to_virt(kPathBuffer), CM_MM_INVALID_ADDR);
    sim().setFault("probe", false);
    EXPECT_EQ(CM_MM_phys_to_virt(kProbe), probe);

    sim().setFault("memory", true);
    for (int i = 0; i < 16; ++i) {
        // region() still expects its lookup to succeed: withdrawn memory stops the translation,
        // not the region table.
        EXPECT_EQ(CM_MM_phys_to_virt(region(i).phys), CM_MM_INVALID_ADDR) << i;
    }
    sim().setFault("memory", false);
    EXPECT_EQ(CM_MM_phys_to_virt(kProbe), probe);

    // The withdrawn range is 0x4A000000 to 0x4A000FFF, so 0x4A000010 is inside and 0x4A001000 is
    // the first byte after it. The fault is still set when the test ends and is left to the reset
    // in TearDown.
    sim().setFault("withdraw", true, {{"base", 0x4A000000u}, {"size", 0x1000u}});
    EXPECT_EQ(CM_MM_phys_to_virt(0x4A000010u), CM_MM_INVALID_ADDR);
    EXPECT_NE(CM_MM_phys_to_virt(0x4A001000u), CM_MM_INVALID_ADDR);
}

}  // namespace
