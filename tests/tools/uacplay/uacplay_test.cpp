// uacplay as a process: its start commands, the gadget's events, audio frames through the staging buffer to
// ALSA's file PCM, rate changes and the overflow of the staging buffer.
#include "fake_uac_gadget.h"
#include "tool_world.h"

namespace {

using namespace am::testkit;

constexpr uint32_t kAudio = 0x44000000u;
constexpr int kNotice = 6;

std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + seed + i / 509);
    }
    return bytes;
}

std::vector<uint32_t> audioNotice(uint32_t address, uint32_t size)
{
    std::vector<uint32_t> w(53, 0);
    w[0] = 0x9999EEEEu;
    w[1] = 1;
    w[2] = 0x10100;
    w[3] = 0x200;
    w[9] = size;
    w[10] = address;
    return w;
}

class Uacplay : public ToolWorld {
protected:
    std::string outPath() { return root.hostPath("/tmp/uac_out.raw"); }

    // uacplay on ALSA's file PCM, which takes any amount at once, or on the clock-paced device.
    std::unique_ptr<ChildProcess> start(FakeUacGadget& gadget, bool clockPaced = false)
    {
        root.makeDirectory("/tmp");
        ChildProcess::Options options;
        if (clockPaced) {
            root.makeDirectory("/home/.config/alsa");
            EXPECT_TRUE(root.writeFile("/home/.config/alsa/asoundrc",
                                       std::string("pcm_type.amclock { lib \"") + CLOCK_PCM + "\" }\n" +
                                           "pcm.amclock { type amclock file \"" + outPath() + "\" }\n"));
            options.env.push_back({"XDG_CONFIG_HOME", root.hostPath("/home/.config")});
            options.env.push_back({"AM_UAC_PCM", "amclock"});
        } else {
            options.env.push_back({"AM_UAC_PCM", "file:FILE=" + outPath() + ",FORMAT=raw"});
        }
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{toolPath("uacplay")}, options);
        EXPECT_TRUE(child->start());
        EXPECT_TRUE(gadget.waitForClient());
        EXPECT_TRUE(sim.waitForReceiver(kNotice)) << child->stdoutText() << child->stderrText();
        return child;
    }
    // (main, sub, parameter 1) of the camera-link requests from since on.
    std::vector<std::vector<uint32_t>> commands(uint64_t since)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& r : sim.log(since, 1)) {
            out.push_back({r["main"].get<uint32_t>(), r["sub"].get<uint32_t>(), r["params"][0].get<uint32_t>()});
        }
        return out;
    }
    void frame(const std::string& bytes)
    {
        sim.writeMemory(kAudio, bytes);
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(kNotice, wordBytes(audioNotice(kAudio, bytes.size()))), 1);
        EXPECT_EQ(sim.waitForLog(1, since, 7).size(), 1u);
    }
};

const std::vector<uint32_t> kMode1 = {0x00020100, 0x100, 1};
const std::vector<uint32_t> kMode2 = {0x00020100, 0x100, 2};
const std::vector<uint32_t> kMode8 = {0x00020100, 0x100, 8};

TEST_F(Uacplay, StartCommandsStreamOnFramesInOrderAndOverflow)
{
    FakeUacGadget gadget(root.hostPath("/dev/uac_gadget"), 48000);
    ASSERT_TRUE(gadget.ok());
    auto child = start(gadget);
    ASSERT_TRUE(waitUntil([&] { return commands(0).size() >= 6; }));
    EXPECT_EQ(commands(0), (std::vector<std::vector<uint32_t>>{{0x100, 0x100, 0},
                                                               kMode1,
                                                               {0x00010200, 0x200, 0},
                                                               {0x00010200, 0x300, 256000},
                                                               {0x00010200, 0x400, 0},
                                                               {0x00010200, 0x500, 0}}));
    ASSERT_TRUE(gadget.inject(0));
    ASSERT_TRUE(child->waitForStdout("> UAC_EVENT_CONNECT\n"));
    uint64_t since = sim.logNext();
    ASSERT_TRUE(gadget.inject(2));
    ASSERT_TRUE(child->waitForStdout("  ZODO Send Start Streamig\n"));
    const std::vector<std::vector<uint32_t>> startSequence = {
        kMode1, {0x00010200, 0x200, 6}, {0x00010200, 0x300, 48000 * 32}, {0x00010200, 0x500, 1}, kMode2, kMode8};
    EXPECT_EQ(commands(since), startSequence);

    // Five frames of 5000 bytes: whole periods of 3840 bytes (20 ms at 48 kHz stereo) go out in order.
    std::string sent;
    for (int i = 0; i < 5; ++i) {
        const std::string bytes = pattern(5000, i);
        frame(bytes);
        sent += bytes;
    }
    // A second stream-on sends the start sequence again and empties the buffer; then one frame larger than the
    // buffer keeps its newest 192000 bytes.
    since = sim.logNext();
    ASSERT_TRUE(gadget.inject(2));
    ASSERT_TRUE(waitUntil([&] { return commands(since).size() == 6; }));
    const std::string big = pattern(200000, 9);
    frame(big);
    ::usleep(300 * 1000);
    ASSERT_TRUE(child->stop(SIGTERM));
    EXPECT_EQ(child->exitStatus(), 0);
    const std::string out = root.readFile("/tmp/uac_out.raw");
    const size_t first = 6 * 3840;  // 25000 bytes staged: six whole periods, the rest dropped at the restart
    ASSERT_EQ(out.size(), first + 192000);
    EXPECT_TRUE(out.compare(0, first, sent, 0, first) == 0);
    EXPECT_TRUE(out.compare(first, 192000, big, 8000, 192000) == 0);
    EXPECT_EQ(child->stdoutText().find("select timeout"), std::string::npos);
}

// On a device that plays at the clock's pace, audio late by more than the device holds lets it run dry:
// the frames after that are played, in order, once the device is prepared again.
TEST_F(Uacplay, AfterTheDeviceRanDryTheAudioPlaysOnInOrder)
{
    FakeUacGadget gadget(root.hostPath("/dev/uac_gadget"), 48000);
    ASSERT_TRUE(gadget.ok());
    auto child = start(gadget, true);
    ASSERT_TRUE(waitUntil([&] { return commands(0).size() >= 6; })) << child->stdoutText() << child->stderrText();
    ASSERT_TRUE(gadget.inject(2));
    ASSERT_TRUE(child->waitForStdout("  ZODO Send Start Streamig\n"));
    const auto played = [&] { return root.readFile("/tmp/uac_out.raw").size(); };
    std::string sent;
    for (int i = 0; i < 5; ++i) {
        sent += pattern(5000, i);
        frame(sent.substr(sent.size() - 5000));
    }
    ASSERT_TRUE(waitUntil([&] { return played() == 6 * 3840; })) << played();
    // The device started at 100 ms queued and has played its 120 ms long before this.
    ::usleep(400 * 1000);
    for (int i = 5; i < 8; ++i) {
        sent += pattern(5000, i);
        frame(sent.substr(sent.size() - 5000));
    }
    ASSERT_TRUE(waitUntil([&] { return played() == 10 * 3840; })) << played() << child->stdoutText();
    const std::string out = root.readFile("/tmp/uac_out.raw");
    EXPECT_TRUE(out.compare(0, out.size(), sent, 0, out.size()) == 0);
    EXPECT_EQ(child->stdoutText().find("snd_pcm_writei failed"), std::string::npos) << child->stdoutText();
    ASSERT_TRUE(child->stop(SIGTERM));
    EXPECT_EQ(child->exitStatus(), 0);
}

TEST_F(Uacplay, RateChangesAndStreamOff)
{
    FakeUacGadget gadget(root.hostPath("/dev/uac_gadget"), 48000);
    ASSERT_TRUE(gadget.ok());
    auto child = start(gadget);
    ASSERT_TRUE(waitUntil([&] { return commands(0).size() >= 6; }));
    ASSERT_TRUE(gadget.inject(2));
    ASSERT_TRUE(child->waitForStdout("  ZODO Send Start Streamig\n"));

    uint64_t since = sim.logNext();
    ASSERT_TRUE(gadget.inject(4, 48000));  // the rate in use: nothing more
    ASSERT_TRUE(gadget.inject(4, 44100));
    ASSERT_TRUE(child->waitForStdout("  ZODO Send Start Streamig NG\n"));
    EXPECT_EQ(commands(since), (std::vector<std::vector<uint32_t>>{kMode2, kMode1}));
    const std::string text = child->stdoutText();
    const size_t at = text.find("> UAC_EVENT_SRATE\n> UAC_EVENT_SRATE\n  ZODO Send Stop Streamig\n");
    EXPECT_NE(at, std::string::npos) << text;

    // Back to 32000: prepared again, but the stream was left off by the failed start.
    since = sim.logNext();
    ASSERT_TRUE(gadget.inject(4, 32000));
    ASSERT_TRUE(waitUntil([&] { return child->stdoutText().size() > text.size(); }));
    ::usleep(200 * 1000);
    EXPECT_TRUE(commands(since).empty());
    ASSERT_TRUE(gadget.inject(2));
    ASSERT_TRUE(waitUntil([&] { return commands(since).size() == 6; }));
    EXPECT_EQ(commands(since)[1], (std::vector<uint32_t>{0x00010200, 0x200, 4}));
    ASSERT_TRUE(child->waitForStdout("  ZODO Send Start Streamig\n"));

    since = sim.logNext();
    ASSERT_TRUE(gadget.inject(3));
    ASSERT_TRUE(waitUntil([&] { return !commands(since).empty(); }));
    ASSERT_TRUE(child->waitForStdout("> UAC_EVENT_STREAMOFF\n"));
    EXPECT_EQ(commands(since), (std::vector<std::vector<uint32_t>>{kMode2}));
    ASSERT_TRUE(child->stop(SIGTERM));
    EXPECT_EQ(child->exitStatus(), 0);
}

TEST_F(Uacplay, StartFailures)
{
    {
        // No gadget: exit 1.
        root.remove("/dev/uac_gadget");
        root.makeDirectory("/tmp");
        ChildProcess::Options options;
        options.env.push_back({"AM_UAC_PCM", "file:FILE=" + outPath() + ",FORMAT=raw"});
        const stTOOL_RUN_t r = runTool({toolPath("uacplay")}, std::chrono::seconds(10), options);
        EXPECT_EQ(r.status, 1);
    }
    {
        ChildProcess::Options options;
        options.env.push_back({"AM_UAC_PCM", "nosuchpcm"});
        const stTOOL_RUN_t r = runTool({toolPath("uacplay")}, std::chrono::seconds(10), options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("snd_pcm_open failed (", 0), 0u) << r.out;
    }
    {
        FakeUacGadget gadget(root.hostPath("/dev/uac_gadget"), 48000);
        sim.addRule({{"main", 0x00010200u}, {"sub", 0x400}, {"action", "drop"}});
        ChildProcess::Options options;
        options.env.push_back({"AM_UAC_PCM", "file:FILE=" + outPath() + ",FORMAT=raw"});
        const stTOOL_RUN_t r = runTool({toolPath("uacplay")}, std::chrono::seconds(20), options);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find("camera link error.\nzodo_open failed\n"), std::string::npos) << r.out;
    }
}

}  // namespace
