// Shared-settings file: creation with its modes, exact size, kept contents, links replaced, never followed.
#include "sharedSettingBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device root of its own (no make-root: the test decides what exists) and a log file.
class SharedBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be
        // a writable array, and root is copied from it only after the call.
        char pattern[] = "/tmp/shared_block_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Only /run is made here. /run/shm is left to createFile() or to the test itself, so a
        // test can decide whether the folder already exists.
        ASSERT_EQ(mkdir((root + "/run").c_str(), 0755), 0);
        setenv("AM_CAMERA_ROOT", root.c_str(), 1);
        // A fixed mask keeps the mode checks independent of the shell that runs them. Under 022 a
        // plain mkdir with 01777 yields 01755.
        oldMask = umask(022);
    }

    void TearDown() override
    {
        // The mask and the environment variable belong to the whole process, so both are put back
        // before the next test.
        umask(oldMask);
        unsetenv("AM_CAMERA_ROOT");
        const std::string command = "rm -rf '" + root + "'";
        (void)std::system(command.c_str());
    }

    std::string host(const std::string& devicePath) const { return root + devicePath; }

    // Uses lstat, so a link would report its own mode rather than its target's. The 07777 mask
    // keeps the sticky bit, and a missing path gives 0.
    mode_t modeOf(const std::string& devicePath) const
    {
        struct stat st;
        return lstat(host(devicePath).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // A missing file gives -1, which cannot equal a mapping length.
    off_t sizeOf(const std::string& devicePath) const
    {
        struct stat st;
        return stat(host(devicePath).c_str(), &st) == 0 ? st.st_size : -1;
    }

    std::string root;
    mode_t oldMask = 0;
};

const std::string kFile = "/run/shm/camera.conf";

TEST_F(SharedBlockTest, MappingLengthIsTheWholePagesThatHoldTheRecord)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Integer division: with 4096-byte pages 476 / 4096 is 0, so the expected length is one page,
    // 4096.
    EXPECT_EQ(ClSharedSettingBlock::mappingLength(), page * (476 / page + 1));
    EXPECT_GE(ClSharedSettingBlock::mappingLength(), sizeof(stAllSettingValue_t));
}

TEST_F(SharedBlockTest, FirstStartCreatesAStickyFolderAndAFileOfExactlyTheMappingLength)
{
    ASSERT_EQ(ClSharedSettingBlock::createFile(), 0);
    // With the fixture's mask of 022, this full 01777 shows that the folder's mode does not depend
    // on the umask.
    EXPECT_EQ(modeOf("/run/shm"), 01777u) << "shared folder: every process may create, none may remove another's";
    EXPECT_EQ(modeOf(kFile), 0644u);

    ClSharedSettingBlock block;
    ASSERT_EQ(block.map(), 0);
    ASSERT_NE(block.block(), nullptr);
    EXPECT_EQ(sizeOf(kFile), static_cast<off_t>(ClSharedSettingBlock::mappingLength()));
    const stAllSettingValue_t zero{};
    EXPECT_EQ(std::memcmp(block.block(), &zero, sizeof(zero)), 0);
}

TEST_F(SharedBlockTest, RestartsNeitherGrowTheFileNorLoseTheBlock)
{
    ASSERT_EQ(ClSharedSettingBlock::createFile(), 0);
    {
        // The writing object lives only in this scope, so the restarts below must find the values
        // through objects of their own.
        ClSharedSettingBlock block;
        ASSERT_EQ(block.map(), 0);
        block.block()->iZoomPos = 1234;
        block.block()->iFlickerState = 2;
    }
    // Several rounds, because growth by a few bytes per start would add up, and a createFile()
    // that emptied the file would lose the values.
    for (int start = 0; start < 3; ++start) {
        ASSERT_EQ(ClSharedSettingBlock::createFile(), 0);
        ClSharedSettingBlock block;
        ASSERT_EQ(block.map(), 0);
        EXPECT_EQ(block.block()->iZoomPos, 1234);
        EXPECT_EQ(block.block()->iFlickerState, 2);
        EXPECT_EQ(sizeOf(kFile), static_cast<off_t>(ClSharedSettingBlock::mappingLength()));
    }
}

TEST_F(SharedBlockTest, AFileLeftLongerByEarlierRunsIsCutToTheMappingLengthKeepingTheBlock)
{
    // createFile() is not called in this test, so the folder is made by hand and the cut must come
    // from map() alone.
    ASSERT_EQ(mkdir(host("/run/shm").c_str(), 01777), 0);
    const std::size_t length = ClSharedSettingBlock::mappingLength();
    std::string content(length + 2, '\0');
    const int32_t zoom = 77;
    // The value goes in as raw bytes at offset 456 and is read back through iZoomPos, which also
    // pins that field's place in the file.
    std::memcpy(&content[456], &zoom, sizeof(zoom));
    // The temporary stream is flushed and closed at the end of this statement, so map() meets the
    // complete file.
    std::ofstream(host(kFile), std::ios::binary) << content;

    ClSharedSettingBlock block;
    ASSERT_EQ(block.map(), 0);
    EXPECT_EQ(block.block()->iZoomPos, 77);
    EXPECT_EQ(sizeOf(kFile), static_cast<off_t>(length));
}

TEST_F(SharedBlockTest, WritesThroughTheMappingReachTheFile)
{
    ASSERT_EQ(ClSharedSettingBlock::createFile(), 0);
    ClSharedSettingBlock block;
    ASSERT_EQ(block.map(), 0);
    block.block()->iPlaybackTime = -5;
    // The file is read while the mapping is still alive. A private mapping would keep the write to
    // itself and leave 0 at offset 468.
    std::ifstream in(host(kFile), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    int32_t word = 0;
    std::memcpy(&word, bytes.str().data() + 468, sizeof(word));
    EXPECT_EQ(word, -5);
}

// A link in place of the file is replaced by the file, like a FIFO: what it leads to is neither written nor
// mapped (nor made, for a link to nothing), and the block maps.
TEST_F(SharedBlockTest, ALinkInPlaceOfTheFileIsReplacedNeverFollowed)
{
    ASSERT_EQ(mkdir(host("/run/shm").c_str(), 01777), 0);
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
        const std::string target = root + (dangling ? "/planted" : "/elsewhere");
        if (!dangling) {
            std::ofstream(target) << "precious";
        }
        // The second round finds the regular file left by the first, and symlink() fails on an
        // existing name. In the first round there is nothing to remove, so the result is ignored.
        unlink(host(kFile).c_str());
        ASSERT_EQ(symlink(target.c_str(), host(kFile).c_str()), 0);

        EXPECT_EQ(ClSharedSettingBlock::createFile(), 0);
        struct stat st;
        // lstat is needed here, since stat would follow a surviving link and report the regular
        // file behind it.
        ASSERT_EQ(lstat(host(kFile).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        ClSharedSettingBlock block;
        EXPECT_EQ(block.map(), 0);
        if (dangling) {
            EXPECT_NE(lstat(target.c_str(), &st), 0) << "the link's target was created";
        } else {
            std::ifstream in(target);
            std::string text;
            in >> text;
            // Zero bytes are not white space to the stream, so a target padded to the mapping
            // length would fail this comparison too.
            EXPECT_EQ(text, "precious");
        }
    }
}

TEST_F(SharedBlockTest, AFileThatCannotBeCreatedIsReported)
{
    // "/run" itself missing: neither the folder nor the file can be made.
    ASSERT_EQ(rmdir(host("/run").c_str()), 0);
    EXPECT_EQ(ClSharedSettingBlock::createFile(), -1);
    ClSharedSettingBlock block;
    EXPECT_EQ(block.map(), -1);
}

}  // namespace
