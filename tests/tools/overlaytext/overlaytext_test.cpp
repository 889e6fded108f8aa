// overlaytext and overlayclock as processes on region 14 of the sandbox memory: drawings and their records,
// validation, switching off, a busy record, the clock's alternating slots and its switch.
#include "tool_world.h"

#include <fstream>

namespace {

using namespace am::testkit;

constexpr uint32_t kRegion = 0x4F000000u;
// Twenty records of 32 bytes take 0x280 bytes; the drawing slots follow at once.
constexpr uint32_t kSlots = kRegion + 0x280;
// The widest text, 2048 x 64, needs 0x20000 bytes of luma, which leaves 0x10000 for chroma before
// the key plane at 0x30000; the key plane's 0x20000 bytes then end exactly at 0x50000.
constexpr uint32_t kSlotSize = 0x50000;

// The fields stand in the order of the record's eight 32-bit words in memory; record() and
// setRecord() rely on it. A cam of -1 means the drawing is switched off.
struct stRECORD_t {
    int32_t cam;
    uint32_t picture, key, busy, x, y, width, height;
};

class Overlay : public ToolWorld {
protected:
    stRECORD_t record(int osd)
    {
        const auto w = bytesWords(sim.readMemory(kRegion + 32u * osd, 32));
        return {static_cast<int32_t>(w[0]), w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    }
    void setRecord(int osd, const stRECORD_t& r)
    {
        sim.writeMemory(kRegion + 32u * osd, wordBytes({static_cast<uint32_t>(r.cam), r.picture, r.key, r.busy, r.x,
                                                        r.y, r.width, r.height}));
    }
    // The cast matters: char may be signed, and 0xFF would then compare as -1.
    uint8_t byteAt(uint32_t address) { return static_cast<uint8_t>(sim.readMemory(address, 1)[0]); }
    stTOOL_RUN_t run(const std::string& tool, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {toolPath(tool)};
        argv.insert(argv.end(), args.begin(), args.end());
        return runTool(argv);
    }
    std::string syslogText() { return root.readFile("/run/syslog.log"); }
    bool waitForSyslog(const std::string& text)
    {
        return waitUntil([&] { return syslogText().find(text) != std::string::npos; });
    }
    // Puts all twenty records into the off state with zero fields and drops the old log, so the
    // waits in the tests cannot be met by leftovers.
    void SetUp() override
    {
        ToolWorld::SetUp();
        root.remove("/run/syslog.log");
        for (int osd = 0; osd < 20; ++osd) {
            setRecord(osd, {-1, 0, 0, 0, 0, 0, 0, 0});
        }
    }
};

TEST_F(Overlay, ALargeTextIsDrawnIntoItsSlotAndPublished)
{
    // The fields are osd id, cam id, x, y, colour, size, transparency and text.
    const stTOOL_RUN_t r = run("overlaytext", {"2,1,10,20,0,2,1,12:00"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The command may return before the record is written, so the test polls a field that SetUp
    // left at 0.
    ASSERT_TRUE(waitUntil([&] { return record(2).y == 20; }));
    const stRECORD_t rec = record(2);
    EXPECT_EQ(rec.cam, 1);
    EXPECT_EQ(rec.picture, kSlots + 2 * kSlotSize);
    EXPECT_EQ(rec.key, kSlots + 2 * kSlotSize + 0x30000);
    EXPECT_EQ(rec.x, 10u);
    // Five characters of 8 glyph columns at 8 pixels each: 5 x 64 = 320.
    EXPECT_EQ(rec.width, 320u);
    EXPECT_EQ(rec.height, 64u);
    // '1' has its stroke in glyph column 3, rows 0-6; column 0 is background. s = 8, W = 320.
    const uint32_t luma = rec.picture, key = rec.key, chroma = rec.picture + 320 * 64;
    EXPECT_EQ(byteAt(luma + 0), 0x00);
    EXPECT_EQ(byteAt(key + 0), 0xFF);            // SKELTON: the picture shows through the background
    EXPECT_EQ(byteAt(luma + 8 * 3 + 7), 0xFF);   // text pixel of WHITE
    // Pixel row 50 is glyph row 50 / 8 = 6, the last one with a stroke.
    EXPECT_EQ(byteAt(key + 320 * 50 + 24), 0x00);
    EXPECT_EQ(byteAt(key + 320 * 63 + 24), 0xFF);  // glyph row 7 is empty
    EXPECT_EQ(byteAt(chroma + 24), 0x80);
}

TEST_F(Overlay, ColoursKeysCutsAndBlankCells)
{
    // Colour 257 is cut to BLACK, x 65536 to 0; background BLACK keys everything 0x00; é is two blank cells.
    const stTOOL_RUN_t r = run("overlaytext", {"4,,0,65536,3,257,0,0,A\xc3\xa9"});
    // Status 0 shows that the empty second field was skipped, which leaves the eight fields a
    // drawing needs. 257 keeps 1 in its low 8 bits.
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(waitUntil([&] { return record(4).height == 16; }));
    const stRECORD_t rec = record(4);
    EXPECT_EQ(rec.x, 0u);
    EXPECT_EQ(rec.y, 3u);
    // The accented letter is two bytes in UTF-8, so with the A there are three cells of 8 x 2 = 16
    // pixels.
    EXPECT_EQ(rec.width, 3u * 16);
    const uint32_t width = rec.width;
    EXPECT_EQ(byteAt(rec.picture), 0xFF);                // BLACK: background luma 0xFF
    EXPECT_EQ(byteAt(rec.picture + width * 2 + 2), 0x00);  // 'A' column 1, row 1: text
    for (uint32_t x : {0u, 2u, 20u, 40u}) {
        EXPECT_EQ(byteAt(rec.key + width * 4 + x), 0x00) << x;
    }
    const std::string blank = sim.readMemory(rec.picture + 16, 32);
    EXPECT_EQ(blank, std::string(32, '\xFF'));
}

TEST_F(Overlay, ThirtyTwoLargeCharactersFitAndThirtyThreeDoNot)
{
    const std::string text32(32, 'W');
    EXPECT_EQ(run("overlaytext", {"1,0,0,0,0,2,0," + text32}).status, 0);
    ASSERT_TRUE(waitUntil([&] { return record(1).cam == 0; }));
    // 32 characters of 64 pixels; one more would need 2112 and is refused.
    EXPECT_EQ(record(1).width, 2048u);

    const stTOOL_RUN_t r = run("overlaytext", {"1,0,0,0,0,2,0," + text32 + "W"});
    EXPECT_EQ(r.status, 1);
    const auto lines = textLines(r.out);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "text is too long");
    EXPECT_EQ(lines[1], "[Usage]");
    EXPECT_EQ(lines[5], "[cam id]: cam id: 0 - 3, 2147483647 ");
    EXPECT_EQ(lines[20], "[text]: Disp text: [string]( up to 30 characters)");
}

TEST_F(Overlay, ValidationAndUsageCases)
{
    // Wrong fields are reported together, in field order, before the usage text; a wrong number of
    // fields gives the usage alone. Two fields are enough with cam id 2147483647, which switches
    // off, so 20,2147483647 gets as far as the osd check while 1,2 does not.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> messages;
    } cases[] = {
        {{}, {}},
        {{"1,2,3"}, {}},
        {{"1,2"}, {}},
        {{"20,4,0,0,6,0,0,x"}, {"illegal osd_id", "illegal cam_id", "illegal fontcolor"}},
        {{"-1,-1,0,0,0,3,2,x"}, {"illegal osd_id", "illegal cam_id", "illegal fontsize", "illegal parency"}},
        {{"20,2147483647"}, {"illegal osd_id"}},
    };
    for (const auto& c : cases) {
        const stTOOL_RUN_t r = run("overlaytext", c.args);
        EXPECT_EQ(r.status, 1);
        auto lines = textLines(r.out);
        ASSERT_EQ(lines.size(), c.messages.size() + 20) << r.out;
        lines.resize(c.messages.size() + 1);
        auto expected = c.messages;
        expected.push_back("[Usage]");
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(Overlay, OffAndABusyRecordThatStaysBusy)
{
    setRecord(3, {2, 7, 8, 0, 1, 1, 1, 1});
    EXPECT_EQ(run("overlaytext", {"3,2147483647"}).status, 0);
    ASSERT_TRUE(waitForSyslog("osd_id3 off\n"));
    // Under the program's name with the user facility, at info priority: <14>.
    EXPECT_NE(syslogText().find("<14>overlaytext["), std::string::npos) << syslogText();
    EXPECT_EQ(record(3).cam, -1);
    // Switching off changes cam and leaves the picture address as it was.
    EXPECT_EQ(record(3).picture, 7u);

    // Nothing here clears the busy word, so the program's wait runs out. The command still returns
    // 0, so the failure shows in the log.
    setRecord(5, {-1, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(run("overlaytext", {"5,0,9,9,0,0,0,busy"}).status, 0);
    ASSERT_TRUE(waitForSyslog("now, rtos busy. timeout\n"));
    const stRECORD_t rec = record(5);
    EXPECT_EQ(rec.cam, -1);
    EXPECT_EQ(rec.x, 0u);
    EXPECT_EQ(rec.width, 0u);
    // The slot was drawn before the record was looked at.
    EXPECT_EQ(byteAt(kSlots + 5 * kSlotSize), 0x00);
}

TEST_F(Overlay, TheClockAlternatesSlotsAndOverlayclockSwitchesIt)
{
    EXPECT_EQ(run("overlaytext", {"17,0,5,6,0,0,0,clock"}).status, 0);
    ASSERT_TRUE(waitUntil([&] { return root.exists("/run/overlaytext.17.pid"); }));
    const pid_t pid = std::stoi(root.readFile("/run/overlaytext.17.pid"));
    ASSERT_TRUE(waitUntil([&] { return record(17).picture != 0; }));
    const uint32_t first = record(17).picture;
    // Clock 17 has two slots, 18 and 19, and starts with 18.
    EXPECT_EQ(first, kSlots + 18 * kSlotSize);
    EXPECT_EQ(record(17).x, 5u);
    EXPECT_EQ(record(17).height, 16u);
    EXPECT_EQ(record(17).width % 16, 0u);
    EXPECT_EQ(record(17).cam, -1);  // the clock never writes it
    // Off, it drew its first cycle and then waits.
    EXPECT_EQ(run("overlayclock", {"17,ON"}).status, 0);
    // ON writes 1, though the clock was started with cam id 0.
    EXPECT_EQ(record(17).cam, 1);
    ASSERT_TRUE(waitUntil([&] { return record(17).picture == kSlots + 19 * kSlotSize; }, std::chrono::seconds(5)));
    EXPECT_EQ(run("overlayclock", {"17,off"}).status, 0);
    EXPECT_EQ(record(17).cam, -1);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Signal 0 sends nothing and fails once the process is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }));
}

TEST_F(Overlay, OverlayclockCases)
{
    const std::string usage =
        "[Usage]\noverlaytext [osd id],[operation]\n\n[osd id]:  osd id: 16 - 19\n[text]: operation: ON or OFF\n";
    setRecord(17, {-1, 0, 0, 0, 0, 0, 0, 0});
    // The rows run in order on one record, so a refused argument shows the cam left by the row
    // before: 17,Of keeps the -1 of 17,off, and 15,ON keeps the 1 of 17,On,extra. ON, On and off
    // are taken, oN and Of are not; a third field is ignored.
    const struct {
        std::string arg;
        std::string out;
        int32_t cam17;
    } cases[] = {
        {"17,ON", "", 1},
        {"17,oN", usage, 1},
        {"17,off", "", -1},
        {"17,Of", usage, -1},
        {"17,On,extra", "", 1},
        {"15,ON", "illegal osd_id\n" + usage, 1},
        {"16", usage, 1},
        {"17," + std::string(33, 'x'), "text is too long\n" + usage, 1},
    };
    for (const auto& c : cases) {
        const stTOOL_RUN_t r = run("overlayclock", {c.arg});
        // Wrong arguments also end with 0, so the output and the record tell the cases apart.
        EXPECT_EQ(r.status, 0) << c.arg;
        EXPECT_EQ(r.out, c.out) << c.arg;
        EXPECT_EQ(record(17).cam, c.cam17) << c.arg;
    }
    EXPECT_EQ(record(16).cam, -1);
}

}  // namespace
