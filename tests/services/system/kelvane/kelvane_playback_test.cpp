// SD still playback end to end: the real kelvane and rtossim, the test kit's peers on 2002 to 2006 (the
// event peer plays noticeward), "/run/sd" mounted with pictures; the play selection, picks, their checks.
#include "kelvane_fixture.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace kelvanetest {
namespace {

using am::testkit::makeServiceRecord;
using am::testkit::recordText;

// In decimal this address is 1340670032, the first parameter expected in the still playback
// commands below.
constexpr uint64_t kPathBuffer = 0x4FE90050u;
// Byte offsets into the shared block, as blockWord and setBlockWord take them. They are plain
// numbers here, so a change in the layout of the block has to be followed by hand.
constexpr size_t kSwitchInputState = 200;
constexpr size_t kCompareSelect = 204;
constexpr size_t kSdMountState = 212;

const std::string kNetworkSwitchOk = R"({"dest": "network", "src": "system", "switch input": {"status": "ok"}})";
const std::string kSerialSwitchOk = R"({"dest": "serial", "src": "system", "switch input": {"status": "ok"}})";

// The result is pasted in without escaping and the status is fixed to "ng", so this builds the
// notices of ended or refused playbacks. An empty result is a valid case.
std::string playbackNotice(const std::string& result)
{
    return R"({"dest": "screen", "playback": {"still": {"result": ")" + result + R"(", "status": "ng"}}, "src": "system"})";
}

// The peers' histories and rtossim's log grow through a test. A step therefore takes a count or a
// log mark before it acts and then waits for something beyond it; taken afterwards, the mark could
// miss a quick answer.
class KelvanePlaybackTest : public KelvaneTest {
protected:
    void SetUp() override
    {
        KelvaneTest::SetUp();
        // A skip in the base SetUp just returns from that function, so without this check the
        // set-up would go on and start the hub in a skipped test.
        if (IsSkipped()) {
            return;
        }
        installCameraJson();
        // Two pictures with content, an empty one for the size check, and a file beside the card's
        // directory that a path with ".." can reach.
        ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG", "picture one"));
        ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM/100_ZUVO/ZUVO0002.JPG", "picture two"));
        ASSERT_TRUE(sandbox.writeFile("/run/sd/DCIM/100_ZUVO/EMPTY.JPG", ""));
        ASSERT_TRUE(sandbox.writeFile("/run/usb/outside.jpg", "not the card's"));
        startPeers();
        hub = &startHub();
        // The live camera's entry answers "switch input" once the start-up is through.
        ASSERT_TRUE(waitUntil([&] { return count("network", 18, kNetworkSwitchOk) >= 1; }, 20s)) << hub->log();
    }

    // Counts exact matches of the whole text; other messages with the same id do not add to it.
    size_t count(const std::string& service, int id, const std::string& text)
    {
        const auto texts = peer(service).textsWithId(id);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    // The card in the slot as the event connecter leaves it: in the mount table and in the block.
    void insertCard(bool mounted)
    {
        // With mounted false the mount table is empty while the block word still says 1, so the
        // two sources disagree on purpose: the hub lets the pick through to the playback and fails
        // there.
        ASSERT_TRUE(sandbox.writeFile("/proc/mounts", mounted ? "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n" : ""));
        ASSERT_TRUE(setBlockWord(kSdMountState, 1));
    }

    // The LAN's switch to the play selection: its screen notice, then the two "switch input" notices.
    void openPlaySelection()
    {
        const size_t before = count("network", 18, kNetworkSwitchOk);
        const size_t screens = peer("screen").textsWithId(5).size();
        // Removed before the request, so the log holds just the pin steps of this switch and can
        // be compared as a whole.
        sandbox.remove("/tmp/gpio.log");
        peer("network").queue(makeServiceRecord(
            312, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 1},
                      {"switch input", "play_selection_screen"}}.dump()));
        // State word, screen notice and network answer are awaited together, since no order among
        // them is assumed. A caller may pick as soon as this returns.
        ASSERT_TRUE(waitUntil([&] {
            return blockWord(kSwitchInputState) == 6 && peer("screen").textsWithId(5).size() > screens &&
                   count("network", 18, kNetworkSwitchOk) > before;
        }, 10s)) << hub->log();
    }

    // The number travels as text and comes out as the second parameter of the still playback
    // command; the type decides the third, 1 for "jpeg" and 0 for "jpg".
    void pick(const std::string& path, const char* number = "1", const char* type = "jpeg")
    {
        peer("screen").queue(makeServiceRecord(
            136, json{{"dest", "system"}, {"src", "screen"},
                      {"play param", {{"media", "sd"}, {"file path", path}, {"file number", number}, {"playback type", type}}}}
                     .dump()));
    }

    // The playback commands rtossim took from since on, as "main/sub p0 p1".
    std::vector<std::string> playbackCommands(uint64_t since)
    {
        std::vector<std::string> found;
        // Commands with other main codes are dropped, so waiting for a size of 3 is not met early
        // by unrelated traffic.
        for (const auto& entry : rtos->log(since, 1)) {
            const uint32_t main = entry.value("main", 0u);
            if (main != 0x10E00u && main != 0x30200u && main != 0x50300u && main != 0x20100u) {
                continue;
            }
            // The four zeros stand in for an entry without params, so that p[0] to p[3] can be
            // read.
            const auto p = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
            char line[96];
            // The longest line is 21 characters for the two hex codes and 4 times 11 for the
            // parameters, 65 in all, which fits the buffer with its end mark.
            std::snprintf(line, sizeof(line), "0x%X/0x%X %u %u %u %u", main, entry.value("sub", 0u), p[0], p[1], p[2], p[3]);
            found.push_back(line);
        }
        return found;
    }

    // Set by SetUp and not owned here. A test body does not run after a skipped or fatally failed
    // SetUp, so it is not null there.
    ServiceProcess* hub = nullptr;
};

TEST_F(KelvanePlaybackTest, PlaySelectionThenPicksPlayInPlaceUntilOneComesTooEarly)
{
    insertCard(true);
    openPlaySelection();
    EXPECT_EQ(peer("screen").textsWithId(5).back(), R"({"dest": "screen", "screen": "play selection", "src": "system"})");
    std::vector<std::string> gpio;
    std::istringstream log(sandbox.readFile("/tmp/gpio.log"));
    for (std::string line; std::getline(log, line);) {
        gpio.push_back(line);
    }
    // Three pins of six steps each, 18 lines: a pin is exported for its direction, released, then
    // exported again for its value. Pin 450 ends at 1, 451 and 452 at 0.
    const std::vector<std::string> select = {"export 450", "gpio450/direction out", "unexport 450", "export 450",
                                             "gpio450/value 1", "unexport 450", "export 451", "gpio451/direction out",
                                             "unexport 451", "export 451", "gpio451/value 0", "unexport 451",
                                             "export 452", "gpio452/direction out", "unexport 452", "export 452",
                                             "gpio452/value 0", "unexport 452"};
    EXPECT_EQ(gpio, select);
    // One answer came from the live camera's entry and one from the play selection.
    ASSERT_TRUE(waitUntil([&] { return count("serial", 22, kSerialSwitchOk) >= 2; }, 10s));
    // Pins the length of the expected texts; they differ by one, as "serial" is a letter shorter
    // than "network".
    EXPECT_EQ(kNetworkSwitchOk.size(), 70u);
    EXPECT_EQ(kSerialSwitchOk.size(), 69u);

    // A pick: the play selection leads to the SD playback, which starts the picture.
    uint64_t mark = rtos->logNext();
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return playbackCommands(mark).size() >= 3; }, 10s)) << hub->log();
    // Entering the playback sends the 0x10E00 command first, then the still playback with the
    // path's address, file number 1 and 1 for "jpeg", and last 0x50300.
    EXPECT_EQ(playbackCommands(mark), (std::vector<std::string>{"0x10E00/0x100 0 0 0 0",
                                                                "0x30200/0x200 1340670032 1 1 0",
                                                                "0x50300/0x600 1 0 0 0"}));
    EXPECT_EQ(blockWord(kSwitchInputState), 8);
    EXPECT_EQ(blockWord(kCompareSelect), 2);
    EXPECT_EQ(rtos->readText(kPathBuffer), "DCIM\\100_ZUVO\\ZUVO0001.JPG");

    // The camera's report through the event service makes the next pick play at once, no notice.
    peer("event").queue(makeServiceRecord(
        404, json{{"dest", "system"}, {"src", "event"}, {"playback", {{"still", {{"status", "ok"}}}}}}.dump()));
    // The log line proves that the report was handled. Without this wait the next pick could
    // overtake it and end the playback, as the third pick below does.
    ASSERT_TRUE(hub->waitForLog("Playback Still Success")) << hub->log();
    std::this_thread::sleep_for(300ms);
    mark = rtos->logNext();
    pick("DCIM\\100_ZUVO\\ZUVO0002.JPG", "2");
    ASSERT_TRUE(waitUntil([&] { return playbackCommands(mark).size() >= 2; }, 10s)) << hub->log();
    // Two commands instead of three: the state is not entered again, so 0x10E00 is missing. The
    // file number is now 2.
    EXPECT_EQ(playbackCommands(mark),
              (std::vector<std::string>{"0x30200/0x200 1340670032 2 1 0", "0x50300/0x600 1 0 0 0"}));
    EXPECT_EQ(rtos->readText(kPathBuffer), "DCIM\\100_ZUVO\\ZUVO0002.JPG");

    // Another pick within 3 s and before the report: the playback ends in the thumbnails.
    const size_t switchOks = count("network", 18, kNetworkSwitchOk);
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return count("network", 18, kNetworkSwitchOk) > switchOks; }, 10s)) << hub->log();
    // The list holds this one notice, which also shows that the first two picks sent none.
    EXPECT_EQ(peer("screen").textsWithId(6), std::vector<std::string>{playbackNotice("")});
    EXPECT_EQ(blockWord(kSwitchInputState), 10);
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvanePlaybackTest, ACardNotMountedEndsInTheThumbnailsAfterTheWait)
{
    insertCard(false);
    openPlaySelection();
    const uint64_t mark = rtos->logNext();
    const size_t switchOks = count("network", 18, kNetworkSwitchOk);
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return count("network", 18, kNetworkSwitchOk) > switchOks; }, 10s)) << hub->log();
    EXPECT_EQ(peer("screen").textsWithId(6), std::vector<std::string>{playbackNotice("media not found")});
    // The live camera's entry, the play selection and the thumbnails answer once each, which makes
    // 3.
    EXPECT_TRUE(waitUntil([&] { return count("serial", 22, kSerialSwitchOk) >= 3; }, 10s));
    EXPECT_TRUE(hub->waitForLog("Path does not exist")) << hub->log();
    // The unrotated still at entry, then 500 ms on the rotation back and mode 2.
    int64_t entry = -1;
    int64_t back = -1;
    int64_t live = -1;
    // The first 0x10E00 with parameter 0 is the entry and the next 0x10E00 is the way back; the
    // else-if keeps one log entry from serving as both. Mode 2 counts only after the way back, and
    // the last one found stays. With times 1000, 1500 and 1510 the difference is 500, which just
    // passes.
    for (const auto& e : rtos->log(mark, 1)) {
        const auto p = e.value("params", std::vector<uint32_t>{0});
        if (e.value("main", 0u) == 0x10E00u && p[0] == 0 && entry < 0) {
            entry = e.value("time_ms", int64_t{0});
        } else if (e.value("main", 0u) == 0x10E00u && entry >= 0 && back < 0) {
            back = e.value("time_ms", int64_t{0});
        } else if (e.value("main", 0u) == 0x20100u && p[0] == 2 && back >= 0) {
            live = e.value("time_ms", int64_t{0});
        }
    }
    // A step that was not found is still -1, so these checks come before the difference is taken.
    ASSERT_GE(entry, 0);
    ASSERT_GE(back, 0);
    ASSERT_GE(live, back);
    EXPECT_GE(back - entry, 500);
    EXPECT_EQ(blockWord(kSwitchInputState), 10);
}

// Each refused start: the Part's log line, the result in the notice, no still playback command.
TEST_F(KelvanePlaybackTest, RefusedPicksLogTheirLineAndEndWithPlaybackFailed)
{
    insertCard(true);
    struct stCASE_t {
        std::string path;
        const char* type;
        const char* line;
        bool plays;
    };
    // The picked path has backslashes, the log line the same path with slashes under "/run/sd".
    // The third one resolves to /run/usb/outside.jpg, which SetUp filled with text, so its refusal
    // does not come from a missing or empty file.
    const stCASE_t cases[] = {
        {"DCIM\\100_ZUVO\\NONE.JPG", "jpeg", "/run/sd/DCIM/100_ZUVO/NONE.JPG:file is not existed", false},
        {"DCIM\\100_ZUVO\\EMPTY.JPG", "jpeg", "/run/sd/DCIM/100_ZUVO/EMPTY.JPG:file size is 0 byte", false},
        {"DCIM\\..\\..\\usb\\outside.jpg", "jpeg", "/run/sd/DCIM/../../usb/outside.jpg:file is not existed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The round before ended in the thumbnails (10), so each case has to switch to the play
        // selection again.
        openPlaySelection();
        const uint64_t mark = rtos->logNext();
        const size_t notices = peer("screen").textsWithId(6).size();
        pick(c.path, "1", c.type);
        ASSERT_TRUE(waitUntil([&] { return peer("screen").textsWithId(6).size() > notices; }, 10s)) << hub->log();
        EXPECT_EQ(peer("screen").textsWithId(6).back(), playbackNotice("playback failed"));
        EXPECT_TRUE(hub->waitForLog(c.line)) << hub->log();
        // rfind with position 0 is a "starts with" test: npos means that this command is not a
        // still playback.
        for (const auto& command : playbackCommands(mark)) {
            EXPECT_EQ(command.rfind("0x30200/0x200", 0), std::string::npos) << command;
        }
        // The notice can come before the state has changed; the next round's switch must not meet
        // a playback that is still ending.
        ASSERT_TRUE(waitUntil([&] { return blockWord(kSwitchInputState) == 10; }, 10s));
    }

    // Type "jpg" plays with 0 as the third parameter; a still playback rtossim refuses ends as failed.
    openPlaySelection();
    uint64_t mark = rtos->logNext();
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG", "1", "jpg");
    ASSERT_TRUE(waitUntil([&] { return playbackCommands(mark).size() >= 3; }, 10s)) << hub->log();
    // Index 1 is the still playback, after the entry's 0x10E00. Its last two values are 0 for
    // "jpg" and the unused fourth.
    EXPECT_EQ(playbackCommands(mark)[1], "0x30200/0x200 1340670032 1 0 0");
    // Unlike in the cases above, this switch comes while a picture is playing, and the state word
    // alone is awaited.
    peer("network").queue(makeServiceRecord(
        312, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 2},
                  {"switch input", "play_selection_screen"}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return blockWord(kSwitchInputState) == 6; }, 10s)) << hub->log();

    // Set after the "jpg" pick, which needs 0x50300 to pass. The picture itself is valid, so the
    // failure comes from the refused command and not from the path checks.
    rtos->call({{"op", "rule"}, {"main", "0x50300"}, {"sub", "0x600"}, {"action", "refuse"}});
    const size_t notices = peer("screen").textsWithId(6).size();
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return peer("screen").textsWithId(6).size() > notices; }, 20s)) << hub->log();
    EXPECT_EQ(peer("screen").textsWithId(6).back(), playbackNotice("playback failed"));
    EXPECT_TRUE(hub->waitForLog("Failed setStillPlayback")) << hub->log();
}

TEST_F(KelvanePlaybackTest, AStillCaptureDuringPlaybackIsRefusedBusy)
{
    insertCard(true);
    openPlaySelection();
    const uint64_t mark = rtos->logNext();
    pick("DCIM\\100_ZUVO\\ZUVO0001.JPG");
    ASSERT_TRUE(waitUntil([&] { return playbackCommands(mark).size() >= 3; }, 10s)) << hub->log();
    std::this_thread::sleep_for(300ms);
    peer("network").queue(makeServiceRecord(
        303, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 3}, {"still capture", "action"}}.dump()));
    // The request comes from the network alone, yet both services get the refusal.
    const std::string networkBusy =
        R"({"dest": "network", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})";
    const std::string serialBusy =
        R"({"dest": "serial", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})";
    ASSERT_TRUE(waitUntil([&] { return count("network", 16, networkBusy) >= 1 && count("serial", 20, serialBusy) >= 1; }, 10s))
        << hub->log();
    EXPECT_EQ(networkBusy.size(), 103u);
    EXPECT_EQ(serialBusy.size(), 102u);
    // The refusal says "still" and not "playback", and it is the one notice with this id, so the
    // playback did not report an end.
    EXPECT_EQ(peer("screen").textsWithId(6),
              std::vector<std::string>{R"({"dest": "screen", "src": "system", "still": {"result": "", "status": "ng"}})"});
    // Still 8: the refused capture leaves the hub in the playback.
    EXPECT_EQ(blockWord(kSwitchInputState), 8);
}

}  // namespace
}  // namespace kelvanetest
