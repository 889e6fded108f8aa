// Memory writers of the camera-link client: paths, size words and picture files in the physical-memory file.
#include "zuvocamlink.h"

#include "camlink_test_log.h"
#include "sandbox_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using camlinktest::ClientLog;

// Address 0x4fe90050, which lies 0x50 (80) bytes into its page. The path tests depend on that
// offset: with 4096-byte pages, 4016 bytes are left up to the page end.
constexpr UINT32 kPath = CAMLINK_PATH_PHYS_ADDR;
// Address 0xc733c000. The size word sits at the area's start and the picture follows at +4, which
// is why most copies below begin at kArea1 + 4.
constexpr UINT32 kArea1 = CAMLINK_STILL_AREA1_PHYS_ADDR;
constexpr UINT32 kArea2 = CAMLINK_STILL_AREA2_PHYS_ADDR;
constexpr UINT32 kArea3 = CAMLINK_STILL_AREA3_PHYS_ADDR;

// Builds file content whose bytes depend on their position, so that a shifted, repeated or swapped
// page is noticed on reading back.
std::string pattern(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // The sequence repeats after 61 bytes: 0, 7, 14 up to 56, then 63 % 61 = 2. Since 4096 is
        // no multiple of 61, each page starts at another point of the cycle than the page before
        // it.
        s[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 61));
    }
    return s;
}

// Gives the client a regular file in place of the physical memory. Tests plant bytes there with
// writePhys, let the client write, and read the result with readPhys.
class CamlinkMemoryTest : public ::testing::Test {
protected:
    // Brings the log capture up before the first SetUp gets the client, so the client's lines have
    // somewhere to land.
    static void SetUpTestSuite() { ClientLog::instance(); }

    void SetUp() override
    {
        // One sparse file of 4 GiB: any 32-bit physical address is an offset into it.
        const int fd = open(memoryFile().c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // The size is 2^32, so the highest 32-bit address, 0xFFFFFFFF, is the file's last byte.
        // Bytes not yet written read as zero and take no disk space.
        ASSERT_EQ(ftruncate(fd, 0x100000000LL), 0);
        close(fd);
        client = ClZuvoZodo::getInstance();
        // Later log checks see only lines written after this mark. Tests that make a second
        // attempt set it again, so that the first attempt's lines can't satisfy or spoil a check.
        ClientLog::instance().mark();
    }

    std::string memoryFile() const { return sandbox.hostPath("/dev/mem"); }

    // Reads through a descriptor of its own, independent of the client. EXPECT is used because
    // ASSERT can't be used in a function that returns a value, so a short read is reported and the
    // test goes on with the zero-filled rest.
    std::string readPhys(UINT32 address, size_t n) const
    {
        std::string out(n, '\0');
        const int fd = open(memoryFile().c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &out[0], n, static_cast<off_t>(address)), static_cast<ssize_t>(n));
        close(fd);
        return out;
    }

    // Puts known bytes under or behind the place the client will write, to prove afterwards what
    // it did and didn't touch. A failed ASSERT ends only this helper, not the test that called it.
    void writePhys(UINT32 address, const std::string& bytes) const
    {
        const int fd = open(memoryFile().c_str(), O_RDWR);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(address)),
                  static_cast<ssize_t>(bytes.size()));
        close(fd);
    }

    bool logged(const std::string& message) const { return ClientLog::instance().contains(message); }

    am::testkit::SandboxRoot sandbox;
    ClZuvoZodo* client = nullptr;
};

TEST_F(CamlinkMemoryTest, APathLandsInThePathBufferWithItsZeroByte)
{
    // The filler makes the end of the write visible: 34 path characters, the zero byte, then an
    // untouched x, 36 bytes in all.
    writePhys(kPath, std::string(64, 'x'));
    std::string path = "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG";
    EXPECT_EQ(client->writeString(kPath, &path[0]), 0);
    EXPECT_EQ(readPhys(kPath, path.size() + 2), path + std::string(1, '\0') + "x");

    // The logged numbers follow from the page size. With 4096-byte pages 0x4fe90050 splits into
    // the base 0x4fe90000 and 0x50 bytes, logged as 0x14 because the offset counts 4-byte words.
    if (sysconf(_SC_PAGESIZE) == 4096) {
        const auto m = ClientLog::instance().messages();
        EXPECT_EQ(camlinktest::messagesFrom(m, "uiAddress:0x4fe90000", 6),
                  (std::vector<std::string>{"uiAddress:0x4fe90000", "uiDefaultAddress:0x4fe90050", "uiOffset:0x14",
                                            "iPageSize:0x1000", "iLength:34", "file path:" + path}));
    }
}

TEST_F(CamlinkMemoryTest, APathUpToThePageEndFitsOneCharacterMoreIsRefused)
{
    if (sysconf(_SC_PAGESIZE) != 4096) {
        GTEST_SKIP() << "the lengths are those of 4096-byte pages";
    }
    // 4096 - 80 = 4016 bytes remain in the page, so 4015 characters and their zero byte fill it
    // exactly.
    std::string fits(4015, 'a');
    EXPECT_EQ(client->writeString(kPath, &fits[0]), 0);
    EXPECT_EQ(readPhys(kPath, 4016), fits + std::string(1, '\0'));

    // Overwrites the start of the accepted path, so the last check shows that the refused one
    // wrote nothing at all, not even a shortened part.
    writePhys(kPath, std::string(8, 'z'));
    ClientLog::instance().mark();
    std::string over(4016, 'b');
    EXPECT_EQ(client->writeString(kPath, &over[0]), -1);
    EXPECT_TRUE(logged("error: string length over pagesize"));
    EXPECT_EQ(readPhys(kPath, 8), std::string(8, 'z'));
}

TEST_F(CamlinkMemoryTest, AnUnalignedAddressWritesAtTheWordBelowIt)
{
    std::string text = "abc";
    // 0x52 bytes into the page is word 0x14 after dividing by 4, the same word as for 0x50, so the
    // text starts two bytes below the address asked for.
    EXPECT_EQ(client->writeString(kPath + 2, &text[0]), 0);
    // The length 4 takes in the literal's own zero byte.
    EXPECT_EQ(readPhys(kPath, 4), std::string("abc", 4));
}

TEST_F(CamlinkMemoryTest, TheSizeWordIsOneLittleEndianWordAtTheAreasAddress)
{
    EXPECT_EQ(client->setUsbStillImageFileSize(kArea1, 123456), 0);
    // 123456 is 0x0001E240, stored lowest byte first as 40 e2 01 00. The explicit length keeps the
    // final zero byte, at which the string would otherwise end.
    EXPECT_EQ(readPhys(kArea1, 4), std::string("\x40\xe2\x01\x00", 4));
    EXPECT_TRUE(logged("mmio_wr(uiAddress=0xc733c000, uiFileSize=0x0001e240(123456)): "));
}

// The boundary case of a file that is an exact multiple of a 4096-byte page: no partial page
// remains, and the logged end is 0xc9000000 + 0x1000 = 0xc9001000.
TEST_F(CamlinkMemoryTest, AFileOfOnePageFromAPageBaseEndsOnePageFurther)
{
    const std::string bytes = pattern(4096, 'A');
    ASSERT_TRUE(sandbox.writeFile("/run/usb/DCIM/100_ZUVO/PAGE.JPG", bytes));
    std::string path = "/run/usb/DCIM/100_ZUVO/PAGE.JPG";
    EXPECT_EQ(client->usbPlayback(kArea2, &path[0]), 0);
    EXPECT_EQ(readPhys(kArea2, 4096), bytes);
    EXPECT_TRUE(logged("mmio_wr(uiAddress=0xc9000000 from /run/usb/DCIM/100_ZUVO/PAGE.JPG"));
    EXPECT_TRUE(logged("returning success"));
    EXPECT_TRUE(logged("Wrote to  0xc9001000 from: /run/usb/DCIM/100_ZUVO/PAGE.JPG"));
}

// Starts 4 bytes into a page, so source and target pages don't line up. With 4096-byte pages the
// 10000 bytes fall into parts of 4092, 4096 and 1812.
TEST_F(CamlinkMemoryTest, AFileAfterTheSizeWordSpansPages)
{
    const std::string bytes = pattern(10000, 'a');
    ASSERT_TRUE(sandbox.writeFile("/run/usb/P.JPG", bytes));
    std::string path = "/run/usb/P.JPG";
    EXPECT_EQ(client->usbPlayback(kArea1 + 4, &path[0]), 0);
    EXPECT_EQ(readPhys(kArea1 + 4, bytes.size()), bytes);
    char expected[64];
    // The expected end is the address after the last byte: 0xc733c004 + 0x2710 = 0xc733e714.
    snprintf(expected, sizeof(expected), "Wrote to  0x%08x from: /run/usb/P.JPG", kArea1 + 4 + 10000);
    EXPECT_TRUE(logged(expected));
}

// With no bytes to copy the logged end equals the start, 0xc733c004, and the call still counts as
// a success.
TEST_F(CamlinkMemoryTest, AnEmptyFileWritesNothingAndSucceeds)
{
    ASSERT_TRUE(sandbox.writeFile("/run/usb/EMPTY.JPG", ""));
    std::string path = "/run/usb/EMPTY.JPG";
    EXPECT_EQ(client->usbPlayback(kArea1 + 4, &path[0]), 0);
    EXPECT_TRUE(logged("returning success"));
    EXPECT_TRUE(logged("Wrote to  0xc733c004 from: /run/usb/EMPTY.JPG"));
}

TEST_F(CamlinkMemoryTest, AMissingFileIsReportedAndNothingWritten)
{
    std::string path = "/run/usb/GONE.JPG";
    EXPECT_EQ(client->usbPlayback(kArea1 + 4, &path[0]), -1);
    EXPECT_TRUE(logged("error: /run/usb/GONE.JPG not open (-1)"));
    EXPECT_TRUE(logged("This file is not exist:/run/usb/GONE.JPG"));
    EXPECT_FALSE(logged("returning success"));
}

// The copy never runs past the end of its still-image area.
TEST_F(CamlinkMemoryTest, AFileFillingTheRestOfItsAreaFitsOneByteMoreIsRefused)
{
    const UINT32 start = kArea3 + CAMLINK_STILL_AREA_SIZE - 8192;
    const UINT32 areaEnd = kArea3 + CAMLINK_STILL_AREA_SIZE;
    // Sits on the first byte behind the area, so a copy that runs even one byte too far damages
    // it.
    writePhys(areaEnd, "guard");

    const std::string fits = pattern(8192, 'k');
    ASSERT_TRUE(sandbox.writeFile("/run/usb/FITS.JPG", fits));
    std::string fitsPath = "/run/usb/FITS.JPG";
    EXPECT_EQ(client->usbPlayback(start, &fitsPath[0]), 0);
    EXPECT_EQ(readPhys(start, fits.size()), fits);
    EXPECT_EQ(readPhys(areaEnd, 5), "guard");

    // Covers the start of the accepted picture, so the check below proves that the oversized file
    // is refused before its first byte is copied.
    writePhys(start, std::string(16, '.'));
    ClientLog::instance().mark();
    ASSERT_TRUE(sandbox.writeFile("/run/usb/OVER.JPG", pattern(8193, 'q')));
    std::string overPath = "/run/usb/OVER.JPG";
    EXPECT_EQ(client->usbPlayback(start, &overPath[0]), -1);
    EXPECT_TRUE(logged("error: /run/usb/OVER.JPG too large for its area (8193 > 8192 bytes)"));
    EXPECT_FALSE(logged("returning success"));
    EXPECT_EQ(readPhys(start, 16), std::string(16, '.'));
    EXPECT_EQ(readPhys(areaEnd, 5), "guard");
}

TEST_F(CamlinkMemoryTest, ACopyOutsideEveryStillImageAreaIsRefused)
{
    ASSERT_TRUE(sandbox.writeFile("/run/usb/P.JPG", "data"));
    std::string path = "/run/usb/P.JPG";
    // The path buffer is a valid offset in the memory file and the file has only four bytes, so
    // the refusal can come only from the address lying in none of the areas.
    EXPECT_EQ(client->usbPlayback(kPath, &path[0]), -1);
    EXPECT_TRUE(logged("error: 0x4fe90050 is not in a still-image area"));
}

TEST_F(CamlinkMemoryTest, WithoutTheMemoryDeviceNothingIsWritten)
{
    // The file disappears after the client was obtained, yet each call fails. That shows the
    // device is opened per call, since a descriptor kept open would still reach the unlinked file.
    ASSERT_EQ(unlink(memoryFile().c_str()), 0);
    std::string text = "/run/sd/x";
    EXPECT_EQ(client->writeString(kPath, &text[0]), -1);
    EXPECT_EQ(client->setUsbStillImageFileSize(kArea1, 1), -1);
    ASSERT_TRUE(sandbox.writeFile("/run/usb/P.JPG", "data"));
    std::string path = "/run/usb/P.JPG";
    EXPECT_EQ(client->usbPlayback(kArea1 + 4, &path[0]), -1);
    EXPECT_EQ(client->openMemoryDevice(), -1);
    EXPECT_TRUE(logged("error: /dev/mem not open (-1)"));
}

// Descriptor 0 is a descriptor like any other: a daemon without standard input gets it.
TEST_F(CamlinkMemoryTest, TheMemoryDeviceOpenedAsDescriptorZeroIsUsed)
{
    // Keeps a copy of standard input to put back later. The ASSERT comes before close(0), because
    // without the copy it would be lost for the rest of the process.
    const int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    // open returns the lowest free number, so the next file opened in this process gets descriptor
    // 0.
    close(0);

    std::string text = "/run/sd/DCIM/100_ZUVO/ZUVO0002.JPG";
    // Results are only stored while standard input is closed and are checked after it is back, so
    // no failed assertion can leave the test in between.
    const int written = client->writeString(kPath, &text[0]);
    const int sized = client->setUsbStillImageFileSize(kArea1, 4);
    const bool planted = sandbox.writeFile("/run/usb/Z.JPG", "ZZZZ");
    close(0);  // writeFile may have taken it
    std::string devicePathOfFile = "/run/usb/Z.JPG";
    const int copied = client->usbPlayback(kArea1 + 4, &devicePathOfFile[0]);
    const int opened = client->openMemoryDevice();

    // Restores standard input and, in the same step, closes whatever still holds descriptor 0.
    dup2(savedInput, 0);
    close(savedInput);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(sized, 0);
    ASSERT_TRUE(planted);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(readPhys(kPath, text.size() + 1), text + std::string(1, '\0'));
    // The size word 4 in little-endian order, then the four picture bytes right behind it.
    EXPECT_EQ(readPhys(kArea1, 8), std::string("\x04\x00\x00\x00ZZZZ", 8));
}

}  // namespace
