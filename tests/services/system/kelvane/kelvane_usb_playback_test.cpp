// USB still playback and the internal-memory still end to end: the real kelvane and rtossim, the test kit's
// peers on 2002 to 2006 (the event peer plays noticeward), a stick marked mounted through the hot-plug source.
#include "kelvane_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

namespace kelvanetest {
namespace {

using am::testkit::makeServiceRecord;

// The area starts at 0xC733C000 and the picture 4 bytes into it, so a file may fill 0x01000000 - 4
// = 16777212 bytes (kRoom). The copy address plus kRoom is 0xC833C000, which is kAreaEnd, the
// first byte that must stay as it was.
constexpr uint64_t kPictureCopy = 0xC733C004u;
constexpr uint64_t kAreaEnd = 0xC733C000u + 0x01000000u;
// The camera-link log prints parameters in decimal, so this address shows up below as 1340670032.
constexpr uint64_t kPathBuffer = 0x4FE90050u;
constexpr size_t kRoom = 0x01000000u - 4u;
constexpr const char* kUsbMemory =
    "/devices/platform/1b070000.usb/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";
constexpr const char* kPick1 = "/run/usb/DCIM/100_ZUVO/ZUVO0001.JPG";
constexpr const char* kPick2 = "/run/usb/DCIM/100_ZUVO/ZUVO0002.JPG";
constexpr const char* kInternalStill = "/usr/share/setting/TEST0000.JPG";
// These notices are compared as whole strings, so key order and spacing count as well as the
// values.
const std::string kNetworkSwitchOk = R"({"dest": "network", "src": "system", "switch input": {"status": "ok"}})";
const std::string kRemoved = R"({"dest": "screen", "insertion extraction media": "removed", "src": "system"})";
const std::string kComplete = R"({"dest": "screen", "playback still image of memory": "complete", "src": "system"})";
const std::string kFailed =
    R"({"dest": "screen", "playback": {"still": {"result": "playback failed", "status": "ng"}}, "src": "system"})";

// Bytes that can be recomputed from size and seed. With seed 7 they begin 7, 138, 13 (269 modulo
// 256). The i / 4093 term breaks the 256-byte repeat: byte 4096 is 8 where byte 0 is 7, so a
// 4096-byte page copied to its neighbour's place shows up.
std::string pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131u + seed + i / 4093u) & 0xFFu);
    }
    return bytes;
}

// Turns a member pointer into the byte offset that blockWord takes, by measuring on a real block.
// offsetof needs the member's name and cannot work from a pointer passed in at run time.
size_t offsetOf(int32_t stAllSettingValue_t::*field)
{
    stAllSettingValue_t block{};
    return static_cast<size_t>(reinterpret_cast<const char*>(&(block.*field)) - reinterpret_cast<const char*>(&block));
}

// Each test starts with the hub in the live camera and its start-up picture hidden. The helpers
// queue a request as one of the fake services, then the outcome is read from the settings block,
// the peers' records and the simulated camera's command log.
class KelvaneUsbPlaybackTest : public KelvaneTest {
protected:
    void SetUp() override
    {
        KelvaneTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // peers and the hub would be started for a skipped test.
        if (IsSkipped()) {
            return;
        }
        installCameraJson();
        startPeers();
        hub = &startHub();
        // The hub answers "switch input" when it enters the live camera. Requests sent before that
        // would meet a hub still starting up.
        ASSERT_TRUE(waitUntil([&] { return count("network", 18, kNetworkSwitchOk) >= 1; }, 20s)) << hub->log();
        hideSplash(*hub);
    }

    // Counts records whose full text equals the given one, so a notice with the same id but
    // another status is not included. The result is 0 when nothing came.
    size_t count(const std::string& service, int id, const std::string& text)
    {
        const auto texts = peer(service).textsWithId(id);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    int32_t word(int32_t stAllSettingValue_t::*field) { return blockWord(offsetOf(field)); }

    // The stick plugged in and mounted on "/run/usb", as the simulated device's hot-plug source marks it.
    void plugStick(const char* action)
    {
        // The mount state must become 1 after "add" and 0 after any other action. Waiting for it
        // here lets callers go on with the hub already aware of the stick.
        const int32_t expected = std::string(action) == "add" ? 1 : 0;
        rtos->call({{"op", "uevent"}, {"action", action}, {"devpath", kUsbMemory}, {"mount", "/run/usb"}});
        ASSERT_TRUE(waitUntil([&] { return word(&stAllSettingValue_t::iUsbMountState) == expected; }, 5s)) << hub->log();
    }

    void openPlaySelection()
    {
        // SetUp has already seen at least one such answer, so the count is taken before the
        // request and must grow. The state word 6 alone would not show that the request was
        // answered.
        const size_t before = count("network", 18, kNetworkSwitchOk);
        peer("network").queue(makeServiceRecord(
            312, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 1},
                      {"switch input", "play_selection_screen"}}.dump()));
        ASSERT_TRUE(waitUntil([&] {
            return word(&stAllSettingValue_t::iSwitchInputState) == 6 && count("network", 18, kNetworkSwitchOk) > before;
        }, 10s)) << hub->log();
    }

    // Queues the choice and returns at once. Take the log mark before calling this, or a quick
    // play command could fall before the mark and be missed.
    void pick(const std::string& path)
    {
        peer("screen").queue(makeServiceRecord(
            136, json{{"dest", "system"}, {"src", "screen"}, {"play param", {{"media", "usb"}, {"file path", path}}}}.dump()));
    }

    // The camera-link commands from since on as "0xMAIN/0xSUB p0 p1 p2 p3", those of mains named only.
    std::vector<std::string> commands(uint64_t since, const std::set<uint32_t>& mains)
    {
        // Log order is kept, so comparing the returned list checks the sequence as well as the
        // content. An entry without a main counts as 0, which no set in these tests names, and is
        // dropped.
        std::vector<std::string> found;
        for (const auto& entry : rtos->log(since, 1)) {
            const uint32_t main = entry.value("main", 0u);
            if (mains.count(main) == 0) {
                continue;
            }
            const auto p = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
            // The longest line is two 8-digit hex numbers and four 10-digit decimals, 65
            // characters with prefixes and separators, so 96 is enough.
            char line[96];
            std::snprintf(line, sizeof(line), "0x%X/0x%X %u %u %u %u", main, entry.value("sub", 0u), p[0], p[1], p[2], p[3]);
            found.push_back(line);
        }
        return found;
    }

    // Serves both as a wait condition and as proof that nothing was played. The match is on the
    // exact line, parameters included, and looks no further back than the mark.
    bool playedFromMemory(uint64_t since)
    {
        const auto played = commands(since, {0x50300u});
        return std::find(played.begin(), played.end(), "0x50300/0x600 1 2 0 0") != played.end();
    }

    ServiceProcess* hub = nullptr;
};

TEST_F(KelvaneUsbPlaybackTest, APickIsCopiedIntoTheCamerasMemoryAndANewPickAfterTheReportCopiesTheNewFile)
{
    // Both size and seed differ (1048576 bytes against 300000), so the later memory check cannot
    // pass on what is left of the first picture.
    const std::string first = pattern(1u << 20, 7);
    const std::string second = pattern(300000, 99);
    ASSERT_TRUE(sandbox.writeFile(kPick1, first));
    ASSERT_TRUE(sandbox.writeFile(kPick2, second));
    plugStick("add");
    EXPECT_NE(sandbox.readFile("/proc/mounts").find("/dev/sda1 /run/usb vfat rw 0 0"), std::string::npos);
    openPlaySelection();

    uint64_t mark = rtos->logNext();
    pick(kPick1);
    ASSERT_TRUE(waitUntil([&] { return playedFromMemory(mark); }, 20s)) << hub->log();
    EXPECT_EQ(word(&stAllSettingValue_t::iSwitchInputState), 7);
    EXPECT_EQ(word(&stAllSettingValue_t::iCompareSelect), 1);
    // 0x10D00 is left out on purpose: the settings commands would break the exact list below, so
    // their place is checked separately.
    const std::set<uint32_t> entryMains = {0x20100u, 0xE0E00u, 0x10C00u, 0x10400u, 0x10E00u, 0x30200u, 0x50300u};
    EXPECT_EQ(commands(mark, entryMains),
              (std::vector<std::string>{"0x20100/0x100 1 0 0 0", "0xE0E00/0x300 0 0 0 0", "0xE0E00/0x300 0 0 0 0",
                                        "0x10C00/0x300 1 0 0 0", "0x10400/0x300 1 0 0 0", "0x10C00/0x200 0 0 0 0",
                                        "0x10E00/0x100 0 0 0 0", "0x20100/0x100 9 0 0 0", "0x30200/0x300 2 0 0 0",
                                        "0x50300/0x600 1 2 0 0"}));
    // The recording settings come again between mode 1 and the 480p use case.
    const auto withSettings = commands(mark, {0x20100u, 0x10D00u, 0xE0E00u});
    // The lines below index the first two entries, so the size must be settled by an ASSERT first.
    ASSERT_GE(withSettings.size(), 3u);
    EXPECT_EQ(withSettings.front(), "0x20100/0x100 1 0 0 0");
    // rfind with position 0 is a "starts with" test: any 0x10D00 command will do here, whatever
    // its sub-command and values.
    EXPECT_EQ(withSettings[1].rfind("0x10D00/", 0), 0u) << withSettings[1];
    EXPECT_EQ(rtos->readMemory(kPictureCopy, first.size()), first);

    // The camera's report through the event service, then a new pick: copied in place, no notice.
    peer("event").queue(makeServiceRecord(
        404, json{{"dest", "system"}, {"src", "event"}, {"playback", {{"still", {{"status", "ok"}}}}}}.dump()));
    ASSERT_TRUE(hub->waitForLog("Playback Still Success")) << hub->log();
    // The log line may appear before the hub is done with the report, so it gets a moment before
    // the next pick.
    std::this_thread::sleep_for(300ms);
    mark = rtos->logNext();
    pick(kPick2);
    ASSERT_TRUE(waitUntil([&] { return playedFromMemory(mark); }, 20s)) << hub->log();
    EXPECT_EQ(rtos->readMemory(kPictureCopy, second.size()), second);
    // With the playback already open, the second pick sends the play command alone; a repeated
    // mode or output command from the entry list would fail this.
    EXPECT_EQ(commands(mark, entryMains), std::vector<std::string>{"0x50300/0x600 1 2 0 0"});
    EXPECT_TRUE(peer("screen").textsWithId(6).empty());
    EXPECT_EQ(word(&stAllSettingValue_t::iSwitchInputState), 7);
}

TEST_F(KelvaneUsbPlaybackTest, AFileLargerThanTheRoomAndPathsOffTheStickCopyNothing)
{
    // One byte over the limit, 16777213, the smallest size that must be refused.
    ASSERT_TRUE(sandbox.writeFile(kPick1, pattern(kRoom + 1, 3)));
    ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "the card's picture"));
    ASSERT_EQ(symlink(sandbox.hostPath("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG").c_str(),
                      sandbox.hostPath("/run/usb/DCIM/100_ZUVO/LINK.JPG").c_str()),
              0);
    const std::string beyond = pattern(4096, 55);
    // Marks on both sides: a pattern just past the area shows an overrun, and the text at the copy
    // address shows even a partial copy.
    rtos->writeMemory(kAreaEnd, beyond);
    rtos->writeMemory(kPictureCopy, "untouched");
    plugStick("add");
    openPlaySelection();

    uint64_t mark = rtos->logNext();
    pick(kPick1);
    // The failed pick moves the state word from 6 to 10, the thumbnails, from which the next picks
    // are made.
    ASSERT_TRUE(waitUntil([&] { return word(&stAllSettingValue_t::iSwitchInputState) == 10; }, 20s)) << hub->log();
    EXPECT_TRUE(hub->waitForLog("Failed usbPlayback")) << hub->log();
    EXPECT_EQ(peer("screen").textsWithId(6), std::vector<std::string>{kFailed});
    EXPECT_FALSE(playedFromMemory(mark));
    EXPECT_EQ(rtos->readMemory(kAreaEnd, beyond.size()), beyond);
    EXPECT_EQ(rtos->readText(kPictureCopy), "untouched");

    // From the thumbnails: a path on the card and a link out of the stick are refused, nothing copied.
    for (const char* path : {"/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "/run/usb/DCIM/100_ZUVO/LINK.JPG",
                             "/run/usb/../sd/DCIM/100_ZUVO/ZUVO0001.JPG"}) {
        // Two of the paths begin with "/run/usb/" yet lead to the card, one through a link and one
        // through "..", so comparing the start of the path would not be enough to refuse them.
        SCOPED_TRACE(path);
        // The log keeps earlier refusals, so each round waits for the count to rise above its own
        // starting value.
        const int refused = hub->countInLog("Failed setPlaybackStill");
        mark = rtos->logNext();
        pick(path);
        ASSERT_TRUE(waitUntil([&] { return hub->countInLog("Failed setPlaybackStill") > refused; }, 10s)) << hub->log();
        // Absence is being checked, so a play command arriving shortly after the refusal must have
        // time to reach the log.
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(playedFromMemory(mark));
        EXPECT_EQ(rtos->readText(kPictureCopy), "untouched");
        EXPECT_EQ(word(&stAllSettingValue_t::iSwitchInputState), 10);
    }
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneUsbPlaybackTest, PullingTheStickOutEndsThePlaybackInTheCameraWithIdle)
{
    ASSERT_TRUE(sandbox.writeFile(kPick1, pattern(4096, 1)));
    plugStick("add");
    openPlaySelection();
    const uint64_t played = rtos->logNext();
    pick(kPick1);
    ASSERT_TRUE(waitUntil([&] { return playedFromMemory(played); }, 20s)) << hub->log();
    std::this_thread::sleep_for(300ms);

    // The state's name may already be in the log from earlier entries; only a higher count shows a
    // new return to the camera.
    const int cameraEntries = hub->countInLog("ClStateCameraWithIdle");
    const uint64_t mark = rtos->logNext();
    plugStick("remove");
    EXPECT_EQ(sandbox.readFile("/proc/mounts").find("/run/usb"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return count("screen", 34, kRemoved) == 1; }, 10s)) << hub->log();
    ASSERT_TRUE(waitUntil([&] { return hub->countInLog("ClStateCameraWithIdle") > cameraEntries; }, 10s)) << hub->log();
    // No mode 2 ends the playback: the first mode command is the camera return's own.
    const auto modes = commands(mark, {0x20100u});
    // front() on an empty vector is undefined, so the test must stop here if no mode command was
    // sent.
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes.front(), "0x20100/0x100 2 0 0 0");
    EXPECT_TRUE(hub->log().find("disconnect usbhost") != std::string::npos);
}

TEST_F(KelvaneUsbPlaybackTest, TheInternalMemoryStillPlaysUntilTheScreenReportsItShown)
{
    const std::set<uint32_t> mains = {0x20100u, 0x10E00u, 0x30200u};
    const auto playMemoryStill = [&] {
        peer("screen").queue(makeServiceRecord(130, R"({"dest": "system", "src": "screen", "play media": "memory still"})"));
    };
    ASSERT_TRUE(sandbox.writeFile(kInternalStill, pattern(2048, 5)));
    uint64_t mark = rtos->logNext();
    playMemoryStill();
    ASSERT_TRUE(waitUntil([&] { return count("screen", 10, kComplete) == 1; }, 10s)) << hub->log();
    // The fifth command carries 1340670032, which is kPathBuffer (0x4FE90050): the camera is given
    // the address of the name, and the start command follows it.
    EXPECT_EQ(commands(mark, mains),
              (std::vector<std::string>{"0x20100/0x100 1 0 0 0", "0x10E00/0x100 0 0 0 0", "0x20100/0x100 9 0 0 0",
                                        "0x30200/0x300 3 0 0 0", "0x30200/0x200 1340670032 0 0 0",
                                        "0x30200/0x100 1 0 3 0"}));
    // The buffer holds the bare file name, without the folder it has on the hub's side.
    EXPECT_EQ(rtos->readText(kPathBuffer), "TEST0000.JPG");
    EXPECT_EQ(word(&stAllSettingValue_t::iInternalStillState), 1);

    int cameraEntries = hub->countInLog("ClStateCameraWithIdle");
    std::this_thread::sleep_for(300ms);
    // The same "complete" text travels both ways: the hub's notice on id 10 came when playback
    // began, and this report from the screen on id 148 is what ends it.
    peer("screen").queue(makeServiceRecord(
        148, R"({"dest": "system", "src": "screen", "playback still image of memory": "complete"})"));
    ASSERT_TRUE(waitUntil([&] { return hub->countInLog("ClStateCameraWithIdle") > cameraEntries; }, 10s)) << hub->log();
    ASSERT_TRUE(waitUntil([&] { return word(&stAllSettingValue_t::iSwitchInputState) == 0; }, 10s));
    std::this_thread::sleep_for(1s);

    // Without the still, or with only "TEST0000.JPG.bak": no frame, no notice, the camera return at once.
    sandbox.remove(kInternalStill);
    ASSERT_TRUE(sandbox.writeFile(std::string(kInternalStill) + ".bak", "an older picture"));
    // Round 0 has just the ".bak" file, which must not be taken for the still; it is removed at
    // the end of the round, so round 1 runs with neither file.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cameraEntries = hub->countInLog("ClStateCameraWithIdle");
        const int empty = hub->countInLog("NO DATA in Internal memory");
        mark = rtos->logNext();
        playMemoryStill();
        ASSERT_TRUE(waitUntil([&] { return hub->countInLog("ClStateCameraWithIdle") > cameraEntries; }, 10s))
            << hub->log();
        // Exactly one more line per request, so a repeated attempt within the round would fail.
        EXPECT_EQ(hub->countInLog("NO DATA in Internal memory"), empty + 1);
        const auto sent = commands(mark, mains);
        EXPECT_TRUE(std::find(sent.begin(), sent.end(), "0x20100/0x100 9 0 0 0") == sent.end());
        EXPECT_TRUE(std::find(sent.begin(), sent.end(), "0x30200/0x300 3 0 0 0") == sent.end());
        // Still 1 from the successful playback above, as the count covers the whole test.
        EXPECT_EQ(count("screen", 10, kComplete), 1u);
        EXPECT_EQ(word(&stAllSettingValue_t::iInternalStillState), 0);
        std::this_thread::sleep_for(1s);
        sandbox.remove(std::string(kInternalStill) + ".bak");
    }
}

}  // namespace
}  // namespace kelvanetest
