// streamdump as a process against the simulated RTOS: frames to standard output by id, files by type,
// notice and meta dumps, channel options, the usage text and a stalled reader.
#include "tool_world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace am::testkit;

// Notices go to the tool on channel 6 and its releases come back on channel 7.
constexpr int kNotice = 6;
constexpr int kRelease = 7;
constexpr uint32_t kVideoBase = 0x40000000u;

// Test bytes that differ by seed and by position. i * 13 alone would repeat every 256 bytes; i /
// 253 shifts each repeat, so with seed 1 byte 0 is 7 and byte 256 is 8. A frame written from a
// wrong offset therefore does not compare equal.
std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 13 + seed * 7 + i / 253);
    }
    return bytes;
}

// A notice record of 53 words. The tests vary the type (word 3), the stream id (word 6), the size
// in bytes (word 9) and the address (word 10); the 0x1200 in word 12 comes back as the pts value
// in the debug lines.
std::vector<uint32_t> notice(uint32_t type, uint32_t streamId, uint32_t address, uint32_t size)
{
    std::vector<uint32_t> w(53, 0);
    w[0] = 0x9999EEEEu;
    w[1] = 1;
    w[2] = 0x10100;
    w[3] = type;
    w[4] = 1;
    w[6] = streamId;
    w[9] = size;
    w[10] = address;
    w[12] = 0x1200;
    return w;
}

// Runs the real program against the simulated RTOS. A test starts the tool, sends frames one at a
// time, stops it, and only then compares standard output and the files under /tmp, when nothing
// more can be written.
class Streamdump : public ToolWorld {
protected:
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args, ChildProcess::Options options = {})
    {
        std::vector<std::string> argv = {toolPath("streamdump")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto child = std::make_unique<ChildProcess>(argv, options);
        EXPECT_TRUE(child->start());
        // A notice sent before the tool listens would find no receiver, so no test gets the child
        // back earlier. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(sim.waitForReceiver(kNotice));
        return child;
    }

    // Frame bytes at address, then its notice; waits for the release.
    void frame(uint32_t type, uint32_t streamId, uint32_t address, const std::string& bytes)
    {
        sim.writeMemory(address, bytes);
        // The log position is taken before sending, so a release that comes at once is still
        // found. Waiting for it also keeps frames in order and lets the next call reuse the same
        // memory.
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(kNotice, wordBytes(notice(type, streamId, address, bytes.size()))), 1);
        EXPECT_EQ(sim.waitForLog(1, since, kRelease).size(), 1u);
    }

    void stop(ChildProcess& child)
    {
        ASSERT_TRUE(child.stop(SIGTERM));
        EXPECT_EQ(child.exitStatus(), 0);
    }
};

TEST_F(Streamdump, AnIdWritesOnlyItsVideoFramesAndVWritesAll)
{
    const std::string a = pattern(3000, 1), b = pattern(1500, 2), c = pattern(4096, 3);
    {
        auto child = start({"-3"});
        frame(0x100, 3, kVideoBase, a);
        frame(0x100, 4, kVideoBase + 0x10000, b);
        frame(0x200, 3, 0x44000000u, b);  // audio goes to the stub
        frame(0x100, 3, kVideoBase + 0x20000, c);
        stop(*child);
        EXPECT_EQ(child->stdoutText(), "main 452 Video to stdout \n" + a + c);
    }
    // start() waits for a receiver on the same channel, so the first process's receiver has to be
    // gone or it could be taken for the second one's.
    sim.waitForChannelClosed(kNotice);
    {
        auto child = start({"-v"});
        frame(0x100, 3, kVideoBase, a);
        frame(0x100, 4, kVideoBase + 0x10000, b);
        stop(*child);
        EXPECT_EQ(child->stdoutText(), "main 255 DEBUGt \nmain 452 Video to stdout \n" + a + b);
    }
    // Each notice had exactly one release.
    EXPECT_EQ(sim.log(0, kRelease).size(), 6u);
}

TEST_F(Streamdump, SimpleModeWritesTheReceivedMessageToStdout)
{
    // The payload is no notice at all, just 1000 patterned bytes. In this mode the message itself
    // is the output, so no frame memory is written and frame() is not used.
    const std::string payload = pattern(1000, 7);
    auto child = start({"-s", "-v"});
    const uint64_t since = sim.logNext();
    EXPECT_EQ(sim.sendFrame(kNotice, payload), 1);
    const auto replies = sim.waitForLog(1, since, kRelease);
    ASSERT_EQ(replies.size(), 1u);
    stop(*child);
    EXPECT_EQ(child->stdoutText(), "main 255 DEBUGt \nmain 452 Video to stdout \n" + payload);
}

TEST_F(Streamdump, FileSaveWithSelectionTwoKeepsOnlyYuv)
{
    auto child = start({"-f", "-c", "2"});
    const std::string yuv = pattern(2048, 4);
    frame(0x100, 1, kVideoBase, pattern(100, 5));
    frame(0x400, 2, 0x46000000u, yuv);
    frame(0x200, 0, 0x44000000u, pattern(64, 6));
    stop(*child);
    EXPECT_EQ(child->stdoutText(), "main 429 Dump to /tmp/xxx \nfile dump is only YUV callback\n");
    // The YUV frame was sent second but its file has number 0001: the frame that the selection
    // left out did not use up a number.
    EXPECT_EQ(root.readFile("/tmp/yuv_02_0001.yuv"), yuv);
    EXPECT_FALSE(root.exists("/tmp/video_01_0001"));
    EXPECT_FALSE(root.exists("/tmp/audio_0001"));
    EXPECT_EQ(sim.log(0, kRelease).size(), 3u);
}

TEST_F(Streamdump, FileSaveWithDumpWritesEachTypesFileAndA53LineNotice)
{
    root.remove("/tmp/video_05_0001");
    // The link points to a file that does not exist. If the tool followed it when creating the
    // second dump, "victim" would appear, which is checked below.
    ASSERT_EQ(::symlink(root.hostPath("/tmp/victim").c_str(), root.hostPath("/tmp/video_05_0002").c_str()), 0);
    auto child = start({"-f", "-e"});
    const std::string video = pattern(5000, 7), jpeg = pattern(300, 8), raw = pattern(77, 9);
    frame(0x100, 5, kVideoBase, video);
    frame(0x100, 5, kVideoBase, video);  // its name is a link: not written through
    frame(0x500, 1, 0x48000000u, jpeg);
    frame(0x300, 1, 0x44400000u, raw);
    frame(0x700, 1, kVideoBase, raw);  // no table entry: released only
    frame(0x100, 5, 0x10, raw);  // data in no region
    stop(*child);
    EXPECT_EQ(root.readFile("/tmp/video_05_0001"), video);
    EXPECT_FALSE(root.exists("/tmp/victim"));
    EXPECT_NE(child->stdoutText().find("filesave_callback: failed to open /tmp/video_05_0002 \n"), std::string::npos)
        << child->stdoutText();
    // Number 0003 shows that the dump refused because of the link still used up 0002.
    EXPECT_EQ(root.readFile("/tmp/jpeg_01_0003.jpg"), jpeg);
    EXPECT_EQ(root.readFile("/tmp/raw_0004.raw"), raw);
    EXPECT_FALSE(root.exists("/tmp/video_05_0005"));
    // The message shows 0xffffffff, not the 0x10 that the notice carried.
    EXPECT_NE(child->stdoutText().find("filesave_callback: frame data 0xffffffff(77 bytes) not in shared memory, skipped"),
              std::string::npos);
    const auto lines = textLines(root.readFile("/tmp/sif_05_0001.txt"));
    ASSERT_EQ(lines.size(), 53u);
    // The text dump of the first notice, one line for each of its 53 words. Word 9 is the frame
    // size: 5000 bytes is 0x1388.
    EXPECT_EQ(lines[0], "[00]0x9999EEEE ");
    EXPECT_EQ(lines[9], "[09]0x00001388 ");
    EXPECT_EQ(lines[52], "[52]0x00000000 ");
    struct stat st {};
    ASSERT_EQ(::stat(root.hostPath("/tmp/video_05_0001").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    root.remove("/tmp/video_05_0002");
}

TEST_F(Streamdump, MetaDumpsOfTheStreamAndTheMetaChannel)
{
    auto child = start({"-e", "-m"});
    // start() waits only for the notice channel; the meta channel 10 has a receiver of its own,
    // and its releases come on 11.
    ASSERT_TRUE(sim.waitForReceiver(10));
    const std::vector<uint32_t> data = {0x11, 0x22, 0x33};
    frame(0x10000, 2, 0x4A100000u, wordBytes(data));
    std::vector<uint32_t> meta(16, 0);
    meta[0] = 0xBBBB1111u;
    // Word 5 supplies the id in the file name, hence meta_07_0000 below.
    meta[5] = 7;
    meta[9] = 0x4A000000u;
    const uint64_t since = sim.logNext();
    EXPECT_EQ(sim.sendFrame(10, wordBytes(meta)), 1);
    EXPECT_EQ(sim.waitForLog(1, since, 11).size(), 1u);
    stop(*child);
    EXPECT_EQ(child->stdoutText(), "meta_init\n");
    // A header line with id, address and length, then one line per word: three words make 12
    // bytes, so the length is 0x0000000C.
    EXPECT_EQ(textLines(root.readFile("/tmp/metach6_02_0000")),
              (std::vector<std::string>{"id[ 2] adr 0x4A100000 len 0x0000000C ", "[00]0x00000011 ",
                                        "[01]0x00000022 ", "[02]0x00000033 "}));
    const auto lines = textLines(root.readFile("/tmp/meta_07_0000"));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "[00]0xBBBB1111 ");
    EXPECT_EQ(lines[9], "[09]0x4A000000 ");
}

TEST_F(Streamdump, ChannelOptionsEightAndDebugLines)
{
    {
        auto child = start({"-r", "5", "-t", "5"});
        frame(0x100, 0, kVideoBase, pattern(10, 1));
        stop(*child);
        // Equal channels are refused, yet the tool goes on with the default ones: start() found it
        // on channel 6 and frame() got its release on 7.
        EXPECT_EQ(child->stdoutText(), "Stream Receive ch 5\nStream Response ch 5\nERROR both zodo ch \"5\", \"5\"");
    }
    sim.waitForChannelClosed(kNotice);
    {
        auto child = start({"-8"});
        frame(0x100, 0, kVideoBase, pattern(10, 1));
        frame(0x10000, 0, 0x4A100000u, pattern(8, 1));
        stop(*child);
        EXPECT_EQ(child->stdoutText(), "");
    }
    sim.waitForChannelClosed(kNotice);
    {
        auto child = start({"-i"});
        frame(0x100, 9, kVideoBase + 0x100, pattern(10, 1));
        frame(0x400, 9, 0x46000000u, pattern(10, 1));
        stop(*child);
        const auto lines = textLines(child->stdoutText());
        // Two heading lines, 16 region lines and one line for each of the two frames, so the frame
        // lines are 18 and 19.
        ASSERT_EQ(lines.size(), 2u + 16 + 2) << child->stdoutText();
        EXPECT_EQ(lines[0], "Physical address mode on");
        EXPECT_EQ(lines[1], "-- Shared address Check --");
        EXPECT_EQ(lines[2], "addr:0x4A000000 ,size:0x00100000");
        EXPECT_EQ(lines[16], "addr:0x4F000000 ,size:0x00800000");
        // rfind with position 0 can match only at the start of the line, so this is a prefix test;
        // what follows the prefix is left open.
        EXPECT_EQ(lines[18].rfind("   0:9 P:40000100 V:40000100 SZ:0000000A pts[0]00001200 ", 0), 0u) << lines[18];
        EXPECT_EQ(lines[19].rfind("   1:9 P:46000000 V:46000000 SZ:0000000A ", 0), 0u) << lines[19];
    }
}

TEST_F(Streamdump, HelpPrintsThirteenLinesWithoutOpeningAChannel)
{
    const stTOOL_RUN_t r = runTool({toolPath("streamdump"), "-h"});
    EXPECT_EQ(r.status, 0);
    const auto lines = textLines(r.out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Usage:");
    EXPECT_EQ(lines[8], "  -e    :dump struct streaming IF to /tmp/sif. If no \"-f\" option,it is invalid");
    EXPECT_EQ(lines[12], "  -h    :help");
    // An empty log shows that asking for help exchanged nothing with the RTOS.
    EXPECT_TRUE(sim.log(0).empty());
}

TEST_F(Streamdump, AStalledReaderDropsNewFramesNeverAPendingSlot)
{
    const std::string fifo = root.hostPath("/tmp/streamdump.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds before there is a writer, and with a reader in
    // place the child's open for writing does not block. Nothing is read until all frames are
    // sent, which makes this the stalled reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ChildProcess::Options options;
    options.stdoutPath = fifo;
    auto child = start({"-0"}, options);
    // 45 frames of 70 KiB: the first fills the pipe and holds the writer, 40 fill the ring, 5 are dropped.
    constexpr size_t kSize = 70 * 1024;
    // The frame being written keeps its slot until it is done, so the 40 slots take frames 0 to 39
    // and 45 - 40 = 5 are dropped.
    constexpr int kFrames = 45;
    // Each frame is a window starting 16 bytes after the last, so all frames differ and a lost or
    // swapped one fails the comparison below.
    const std::string memory = pattern(kSize + kFrames * 16, 11);
    sim.writeMemory(kVideoBase, memory);
    for (int i = 0; i < kFrames; ++i) {
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(kNotice, wordBytes(notice(0x100, 0, kVideoBase + i * 16, kSize))), 1);
        // The release has to come even though standard output is stuck: the link must not wait for
        // the reader.
        EXPECT_EQ(sim.waitForLog(1, since, kRelease).size(), 1u);
    }
    const std::string head = "main 452 Video to stdout \n";
    std::string out;
    char buffer[65536];
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The stop signal waits until the 40 kept frames have been read, so that only the closing
        // line about drops remains.
        if (!signalled && out.size() >= head.size() + 40 * kSize) {
            ASSERT_TRUE(child->signal(SIGTERM));
            signalled = true;
        }
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) {
            // Zero means that no writer has the FIFO open, which counts as the end only after the
            // signal. A negative result is mostly an empty pipe and is tried again until the
            // deadline.
            out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 && signalled) {
            break;
        } else {
            ::usleep(2000);
        }
    }
    ::close(reader);
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->exitStatus(), 0);
    ASSERT_EQ(out.rfind(head, 0), 0u);
    size_t at = head.size();
    int frames = 0;
    while (at + kSize <= out.size() && out.compare(at, kSize, memory, frames * 16, kSize) == 0) {
        at += kSize;
        ++frames;
    }
    // Frame 0 held the writer, frames 1-39 waited in the ring, 40-44 found it full.
    EXPECT_EQ(frames, 40);
    EXPECT_EQ(out.substr(at), "5 frames dropped: standard output fell behind\n");
}

}  // namespace
