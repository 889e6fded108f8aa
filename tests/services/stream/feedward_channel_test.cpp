// Stream channel of feedward through the real process: message 11's immediate releases, bad notices, JPEG pictures to the USB memory.
#include "stream_world.h"

#include <dirent.h>

#include <cstdlib>
#include <string>

namespace stream_test {
namespace {

class StreamChannelTest : public StreamWorld {};

TEST_F(StreamChannelTest, message11ReleasesEveryValidNoticeAtOnceAndDropsTheRest)
{
    expectNoAnswer(11, "");
    ASSERT_TRUE(sim->waitForReceiver(6));
    ASSERT_TRUE(sim->waitForChannel(7));

    uint64_t since = sim->logNext();
    sim->sendFrame(6, notice(kFrameYuv, {1, 2, 3, 4, 5}, 64, kYuvRegion));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(0, {1, 2, 3, 4, 5})}));
    EXPECT_TRUE(service->waitForLog("code: 9999eeee, ver: 1, cmd_set: 00010100, cmd: 00000400"));

    // A bad magic, a piece with the continuation flag and a short message are logged, never released.
    since = sim->logNext();
    sim->sendFrame(6, notice(kFrameYuv, {6, 7, 8, 9, 10}, 64, kYuvRegion, 0x12345678));
    sim->sendFrame(6, notice(kFrameYuv, {6, 7, 8, 9, 10}, 64, kYuvRegion), {{"cont", true}});
    sim->sendFrame(6, notice(kFrameYuv, {6, 7, 8, 9, 10}, 64, kYuvRegion).substr(0, 100));
    EXPECT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("Receive stream format error") == 3; }))
        << service->log();
    // A valid notice after them is still served, and nothing else went to channel 7.
    sim->sendFrame(6, notice(kFrameJpeg, {11, 12, 13, 14, 15}, 64, kJpegRegion));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(0, {11, 12, 13, 14, 15})}));
    EXPECT_EQ(sim->log(since, 7).size(), 1u);
}

// A camera whose channel is not there yet: message 11's channels are tried again, none left open
// meanwhile, and open by themselves once it is; a message 11 in between adds nothing.
TEST_F(StreamChannelTest, aRefusedChannelIsTriedAgainUntilMessage11sChannelsOpen)
{
    sim->setFault("open_refuse", true, {{"channel", 7}});
    expectNoAnswer(11, "");
    EXPECT_TRUE(service->waitForLog("Failed open the ZODO for sender"));
    EXPECT_TRUE(sim->waitForChannelClosed(6));
    expectNoAnswer(11, "");
    EXPECT_TRUE(service->waitForLog("stream channels 6 and 7 already wait for the camera"));

    sim->setFault("open_refuse", false, {{"channel", 7}});
    ASSERT_TRUE(sim->waitForChannel(7));
    ASSERT_TRUE(sim->waitForReceiver(6));
    const uint64_t since = sim->logNext();
    sim->sendFrame(6, notice(kFrameYuv, {1, 2, 3, 4, 5}, 64, kYuvRegion));
    EXPECT_EQ(releases(since, 1).size(), 1u);
    const std::string opened = "stream channels 6 and 7 open: the camera answered after ";
    ASSERT_TRUE(service->waitForLog(opened));
    // The failure's line once, and its repeats counted at the open: none where the second try opened
    // (a busy machine may run the next try only after the camera came).
    const std::string log = service->log();
    const long tries = std::strtol(log.c_str() + log.find(opened) + opened.size(), nullptr, 10);
    if (tries > 2) {
        EXPECT_TRUE(service->waitForLog("Failed open the ZODO for sender (" + std::to_string(tries - 2) + " more times)"))
            << service->log();
    } else {
        EXPECT_EQ(tries, 2) << log;
        EXPECT_EQ(service->countInLog("Failed open the ZODO for sender ("), 0) << log;
    }
    EXPECT_EQ(service->countInLog("]: Failed open the ZODO for sender\n"), 1) << service->log();
}

// The same for the UVC gadget loop of message 14: it starts once its channels open, and the host then
// finds the gadget and gets its frames as after an on-time start.
TEST_F(StreamChannelTest, aGadgetLoopWhoseChannelIsRefusedStartsOnceItOpens)
{
    sim->setFault("open_refuse", true, {{"channel", 6}});
    expectNoAnswer(14, "");
    EXPECT_TRUE(service->waitForLog("Failed open the stream channels"));
    sim->setFault("open_refuse", false, {{"channel", 6}});
    ASSERT_TRUE(host->waitForGadget()) << service->log();
    ASSERT_TRUE(sim->waitForReceiver(6));
    EXPECT_TRUE(service->waitForLog("stream channels 6 and 7 open: the camera answered after"));
    startStream(3, 2, 7, 0, streamonBody("yuv2", 30, "vga", "high"));
    const std::string bytes = pattern(3000, 1);
    const size_t records = host->recordNext();
    sim->writeMemory(kYuvRegion, bytes);
    sim->sendFrame(6, notice(kFrameYuv, {1, 2, 3, 4, 5}, static_cast<uint32_t>(bytes.size()), kYuvRegion));
    EXPECT_EQ(host->waitForRecords("qbuf", 1, records).size(), 1u);
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(StreamChannelTest, aJpegNoticeOfStream10BecomesTheNextPictureOnTheUsbMemory)
{
    ASSERT_TRUE(sandbox.writeFile("/proc/mounts", "/dev/sda1 /run/usb vfat rw 0 0\n"));
    ASSERT_TRUE(sandbox.makeDirectory("/run/usb/DCIM/100_ZUVO"));
    ASSERT_TRUE(sandbox.writeFile("/run/usb/DCIM/100_ZUVO/IMAG0007.JPG", "old"));
    startGadget();

    std::string picture(70000, '\0');
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<char>(i * 7 + 3);
    }
    sim->writeMemory(kJpegRegion + 0x1000, picture);
    uint64_t since = sim->logNext();
    sim->sendFrame(6, notice(kFrameJpeg, {0, 0, 10, 4, 5}, static_cast<uint32_t>(picture.size()), kJpegRegion + 0x1000));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameJpeg, {0, 0, 10, 4, 5})}));
    EXPECT_EQ(filesIn(sandbox.hostPath("/run/usb/DCIM/100_ZUVO")),
              (std::vector<std::string>{"IMAG0007.JPG", "IMAG0008.JPG"}));
    EXPECT_EQ(sandbox.readFile("/run/usb/DCIM/100_ZUVO/IMAG0008.JPG"), picture);

    // Without a mounted medium there is no name: the open fails, the buffer still goes back.
    ASSERT_TRUE(sandbox.writeFile("/proc/mounts", ""));
    since = sim->logNext();
    sim->sendFrame(6, notice(kFrameJpeg, {0, 0, 10, 6, 7}, 16, kJpegRegion));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameJpeg, {0, 0, 10, 6, 7})}));
    EXPECT_TRUE(service->child().waitForStdout("filesave_proc: failed to open  \n"));

    // Data that is not there (no region holds the address): refused, no file, the buffer goes back.
    ASSERT_TRUE(sandbox.writeFile("/proc/mounts", "/dev/sda1 /run/usb vfat rw 0 0\n"));
    since = sim->logNext();
    sim->sendFrame(6, notice(kFrameJpeg, {0, 0, 10, 8, 9}, 4096, 0x10000000));
    EXPECT_EQ(releases(since, 1).size(), 1u);
    EXPECT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("beyond its memory region, not saved") == 1; }))
        << service->log();
    EXPECT_EQ(filesIn(sandbox.hostPath("/run/usb/DCIM/100_ZUVO")),
              (std::vector<std::string>{"IMAG0007.JPG", "IMAG0008.JPG"}));
}

// A length the frame's region cannot hold is refused with one line each: nothing of the memory after the
// frame reaches the USB memory, the buffers go back, and the next picture is saved. The regions tile the
// window, so a claim that ends in the regions after it (64 MiB from the JPEG region) counts as much as one
// past the whole window (128 MiB) or one byte past the region's end.
TEST_F(StreamChannelTest, aJpegLengthBeyondTheFramesRegionIsRefused)
{
    ASSERT_TRUE(sandbox.writeFile("/proc/mounts", "/dev/sda1 /run/usb vfat rw 0 0\n"));
    ASSERT_TRUE(sandbox.makeDirectory("/run/usb/DCIM/100_ZUVO"));
    startGadget();
    const uint32_t claims[] = {0x04000000u, 128u << 20, kJpegRegionSize - 0x1000 + 1};
    uint32_t tag = 1;
    for (const uint32_t claim : claims) {
        const uint64_t since = sim->logNext();
        sim->sendFrame(6, notice(kFrameJpeg, {0, 0, 10, tag, tag + 1}, claim, kJpegRegion + 0x1000));
        EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameJpeg, {0, 0, 10, tag, tag + 1})}))
            << std::hex << claim;
        EXPECT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("beyond its memory region, not saved") == static_cast<int>(tag); }))
            << std::hex << claim << service->log();
        ++tag;
    }
    EXPECT_EQ(filesIn(sandbox.hostPath("/run/usb/DCIM/100_ZUVO")), std::vector<std::string>{});

    const std::string picture(512, 'p');
    sim->writeMemory(kJpegRegion + 0x1000, picture);
    const uint64_t since = sim->logNext();
    sim->sendFrame(6, notice(kFrameJpeg, {0, 0, 10, 30, 31}, static_cast<uint32_t>(picture.size()), kJpegRegion + 0x1000));
    EXPECT_EQ(releases(since, 1).size(), 1u);
    EXPECT_EQ(sandbox.readFile("/run/usb/DCIM/100_ZUVO/IMAG0001.JPG"), picture);
    EXPECT_EQ(service->countInLog("beyond its memory region, not saved"), 3);
}

}  // namespace
}  // namespace stream_test
