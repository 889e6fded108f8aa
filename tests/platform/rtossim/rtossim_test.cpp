// The simulated RTOS through its real interfaces: behaviours, the log, control errors, rtossimctl, restarts.
#include "am_path.h"
#include "cmfwk.h"
#include "cmfwk_memory.h"
#include "zodo_wire.h"
#include "zodo_inbox.h"
#include "rtossim_testkit.h"
#include "sandbox_root.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <thread>

using am::testkit::bytesWords;
using am::testkit::camlinkRequest;
using am::testkit::Inbox;
using am::testkit::RtosSim;
using am::testkit::RtosSimEnvironment;
using am::testkit::SandboxRoot;
using am::testkit::stPIECE_t;
using am::testkit::wordBytes;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Exercises a simulated RTOS that runs as its own process, through the CM_ZODO library, the
// control requests, a hand-written link client and the rtossimctl command. Camera-link commands go
// out on channel 1, their answers return on channel 0 and events on channel 4; the effects are
// then read from the inbox, the simulator's state and log, and files beneath the sandbox root. The
// tests share one simulator and one inbox, so each starts by clearing what it relies on.
// Registering the environment here, before main runs, lets GoogleTest start it ahead of the first
// test and own the object. Tests that stop or kill the simulator come last and must restart it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RtosSimEnvironment);

RtosSim& sim()
{
    return RtosSimEnvironment::sim();
}

SandboxRoot& root()
{
    return RtosSimEnvironment::root();
}

// Simulated memory address where the tests place a path. The file path command carries this
// address and not the text, so the memory has to be written before the command is sent.
constexpr uint32_t kPathBuffer = 0x4FE90050u;

// Camera-link channels 1 and 0 and the event channel 4, all into the inbox.
class RtosSimTest : public ::testing::Test {
protected:
    // Simulator and inbox outlive a test, so both are emptied before the receivers are attached. A
    // failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        sim().reset();
        Inbox::instance().clear();
        // Channel 1 gets no receiver because the fixture only sends on it. The other two feed the
        // same inbox and are told apart later by their handle.
        ASSERT_EQ(CM_ZODO_Open(1, &send_), 0);
        ASSERT_EQ(CM_ZODO_Open(0, &answers_), 0);
        ASSERT_EQ(CM_ZODO_Open(4, &events_), 0);
        ASSERT_EQ(CM_ZODO_SetReceiverCB(answers_, &Inbox::callback), 0);
        ASSERT_EQ(CM_ZODO_SetReceiverCB(events_, &Inbox::callback), 0);
    }
    // The closing reset keeps settings made here from reaching tests without this fixture, some of
    // which do not reset the simulator themselves.
    void TearDown() override
    {
        CM_ZODO_Close(events_);
        CM_ZODO_Close(answers_);
        CM_ZODO_Close(send_);
        sim().reset();
    }

    // A result of 0 means the frame was taken, not that the camera obeyed: a command refused by a
    // rule also returns 0, and the refusal travels in the answer.
    int send(const std::string& frame) { return CM_ZODO_Send(send_, frame.data(), static_cast<uint32_t>(frame.size()), 1); }

    // Answers and events arrive mixed in one inbox; this keeps the pieces that came in on the
    // event handle, in their order of arrival.
    std::vector<stPIECE_t> eventsOnly(const std::vector<stPIECE_t>& pieces) const
    {
        std::vector<stPIECE_t> events;
        for (const auto& p : pieces) {
            if (p.handle == events_) {
                events.push_back(p);
            }
        }
        return events;
    }

    // Waits until the inbox holds count events.
    std::vector<stPIECE_t> waitForEvents(size_t count)
    {
        std::vector<stPIECE_t> events;
        // The predicate stores its latest snapshot on each try, so a wait that runs out still
        // returns the events seen so far. Callers therefore have to check the size, which can also
        // be above count.
        am::testkit::waitUntil([&] { return (events = eventsOnly(Inbox::instance().pieces())).size() >= count; });
        return events;
    }

    // Starting from the invalid handle gives TearDown a defined value to close when SetUp stops at
    // an early failure.
    uint8_t send_ = CM_ZODO_INVALID_HANDLE;
    uint8_t answers_ = CM_ZODO_INVALID_HANDLE;
    uint8_t events_ = CM_ZODO_INVALID_HANDLE;
};

TEST_F(RtosSimTest, AStillCaptureWritesThePictureAtTheGivenPathAndReportsItsEnd)
{
    const std::string path = "/run/sd/DCIM/100_ZUVO/ZUVO0001.JPG";
    // The zero byte is added by hand because only the string's own bytes are passed on. Without
    // it, what a longer earlier path left in the buffer would follow this one directly.
    sim().writeMemory(kPathBuffer, path + std::string(1, '\0'));
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);  // setFilePath
    EXPECT_EQ(sim().call({{"op", "state"}})["file_path"], path);
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x400, 3, 2, 0)), 0);  // setStillCapture
    const auto events = waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    // An event is eight words: two fixed leading ones, the command set, the command, then four
    // notify values. Here set 0x10200 with command 0x100 reports the end of the still, with all
    // notify values zero.
    EXPECT_EQ(bytesWords(events[0].bytes), (std::vector<uint32_t>{0x7777CCCC, 1, 0x10200, 0x100, 0, 0, 0, 0}));
    const std::string picture = root().readFile(path);
    ASSERT_GE(picture.size(), 4u);
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_EQ(picture.substr(0, 2), "\xFF\xD8");
}

// A hold rule: the camera busy with the still for the hold, its answer, picture and end report after it.
TEST_F(RtosSimTest, AHeldStillIsAnsweredAndCarriedOutOnlyAfterTheHold)
{
    const std::string path = "/run/sd/DCIM/100_ZUVO/ZUVO0002.JPG";
    sim().writeMemory(kPathBuffer, path + std::string(1, '\0'));
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);
    // The answer to the path command has to be in before the inbox is cleared. Arriving later, it
    // would break both the check for an empty inbox and the count of two pieces at the end.
    am::testkit::waitUntil([&] { return !Inbox::instance().pieces().empty(); });
    Inbox::instance().clear();
    sim().call({{"op", "rule"}, {"main", 0x50300}, {"sub", 0x400}, {"action", "hold"}, {"delay_ms", 3000}});
    // The clock is read before the send, so the span measured below cannot come out shorter than
    // the hold itself.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x400, 3, 2, 0)), 0);
    EXPECT_TRUE(Inbox::instance().pieces().empty());
    EXPECT_FALSE(root().exists(path));
    // The default time limit of the wait has to exceed the 3000 ms hold; raising the hold may call
    // for a longer limit.
    const auto events = waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 3000ms);
    EXPECT_EQ(Inbox::instance().pieces().size(), 2u);  // the answer, then the end report
    EXPECT_TRUE(root().exists(path));
}

TEST_F(RtosSimTest, APathOffTheMediaIsNotWritten)
{
    // Four ways to miss the media: a plain path elsewhere, one that climbs out
    // (/run/sd/../../etc/evil is /etc/evil), one that merely shares the text /run/sd with the
    // card's directory, and one with no file name. The sends still return 0, so the proof is in
    // the files.
    const char* const paths[] = {"/etc/passwd", "/run/sd/../../etc/evil", "/run/sdcard/x", "/run/sd/"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        sim().writeMemory(kPathBuffer, std::string(path) + std::string(1, '\0'));
        ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);
        ASSERT_EQ(send(camlinkRequest(0x50300, 0x400, 3, 2, 0)), 0);
    }
    EXPECT_FALSE(root().exists("/etc/passwd"));
    EXPECT_FALSE(root().exists("/etc/evil"));
    EXPECT_FALSE(root().exists("/run/sdcard/x"));
}

TEST_F(RtosSimTest, ARecordingToARelativeBackslashPathLandsOnTheCardAndModeTwoEndsIt)
{
    // The relative form is taken from the card's root with its backslashes turned into slashes,
    // giving /run/sd/DCIM/100_ZUVO/MOV_0001.MP4. A JPEG with the same stem and the ending THM
    // appears beside it.
    sim().writeMemory(kPathBuffer, std::string("DCIM\\100_ZUVO\\MOV_0001.MP4") + std::string(1, '\0'));
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);  // setFilePath
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x200, 8, 2)), 0);         // setStartMovieRecord
    // An MP4 file opens with a four-byte box size followed by the box type, hence offset 4. The
    // file is read without waiting, so the start must have been carried out by the time the send
    // returned.
    EXPECT_EQ(root().readFile("/run/sd/DCIM/100_ZUVO/MOV_0001.MP4").substr(4, 4), "ftyp");
    EXPECT_EQ(root().readFile("/run/sd/DCIM/100_ZUVO/MOV_0001.THM").substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], true);

    ASSERT_EQ(send(camlinkRequest(0x20100, 0x100, 1)), 0);  // idle mode: the recording goes on
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], true);
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x100, 2)), 0);  // live mode ends it
    const auto events = waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(bytesWords(events[0].bytes), (std::vector<uint32_t>{0x7777CCCC, 1, 0x10200, 0x200, 0, 0, 0, 0}));
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], false);
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x100, 2)), 0);  // nothing runs: no second report
    // The absence of an event cannot be waited for, so the test allows 200 ms for a wrong second
    // report to turn up.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(eventsOnly(Inbox::instance().pieces()).size(), 1u);
}

// A rule for a time: the command's sends fail for its 400 ms, then it is answered again.
TEST_F(RtosSimTest, ARuleForATimeMatchesOnlyUntilItsTimeIsOver)
{
    // Read before the rule is added, so the 400 ms checked below is a true lower bound for the
    // rule's life.
    const auto added = std::chrono::steady_clock::now();
    sim().addRule({{"main", 0x80020100u}, {"sub", 0x100}, {"action", "send_fail"}, {"for_ms", 400}});
    EXPECT_NE(send(camlinkRequest(0x80020100u, 0x100)), 0);
    // Each try sends the command anew; tries made while the rule lives fail, and the first success
    // ends the wait. The limit of 5 s leaves ample room beyond the 400 ms.
    ASSERT_TRUE(am::testkit::waitUntil([&] { return send(camlinkRequest(0x80020100u, 0x100)) == 0; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - added, 400ms);
    EXPECT_EQ(send(camlinkRequest(0x80020100u, 0x100)), 0);
}

TEST_F(RtosSimTest, ARefusedStartLeavesEmptyFilesAndAnInjectedLimitEndsTheRecording)
{
    sim().writeMemory(kPathBuffer, std::string("DCIM\\100_ZUVO\\MOV_0002.MP4") + std::string(1, '\0'));
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);
    // With a count of 1 the rule is used up by the first start, so the same command succeeds when
    // it is sent again below.
    sim().addRule({{"main", 0x50300}, {"sub", 0x200}, {"action", "refuse"}, {"count", 1}});
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x200, 8, 2)), 0);
    EXPECT_TRUE(root().exists("/run/sd/DCIM/100_ZUVO/MOV_0002.MP4"));
    // A refused start still creates the movie and its THM file, both with no content, while the
    // state shows no recording.
    EXPECT_EQ(root().readFile("/run/sd/DCIM/100_ZUVO/MOV_0002.MP4"), "");
    EXPECT_EQ(root().readFile("/run/sd/DCIM/100_ZUVO/MOV_0002.THM"), "");
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], false);

    ASSERT_EQ(send(camlinkRequest(0x50300, 0x200, 8, 2)), 0);
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], true);
    // The injected event has the set and command of the movie's own end report, and the simulator
    // takes it as the end of the recording. Live mode then finds nothing running and adds no
    // report, so one event remains in total.
    EXPECT_EQ(sim().call({{"op", "event"}, {"cmd_set", 0x10200}, {"cmd", 0x200}, {"notify", {1, 1, 0, 0}}})["ok"], true);
    EXPECT_EQ(sim().call({{"op", "state"}})["recording"], false);
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x100, 2)), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(eventsOnly(Inbox::instance().pieces()).size(), 1u) << "only the injected limit";
}

TEST_F(RtosSimTest, ARelativePathOffTheCardIsRefused)
{
    // Taken from /run/sd, two steps up lead to /etc/evil and a single step to /run/etc/evil. Both
    // places are checked, so a path that is only partly cut back would show too.
    sim().writeMemory(kPathBuffer, std::string("..\\..\\etc\\evil") + std::string(1, '\0'));
    ASSERT_EQ(send(camlinkRequest(0x20100, 0x200, kPathBuffer)), 0);
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x200, 8, 2)), 0);
    EXPECT_FALSE(root().exists("/etc/evil"));
    EXPECT_FALSE(root().exists("/run/etc/evil"));
}

TEST_F(RtosSimTest, AFormatReportsItsSlotAndAnAddedBehaviourRuns)
{
    ASSERT_EQ(send(camlinkRequest(0x30600, 0x100, 1)), 0);
    auto events = waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].word(2), 0x10200u);
    EXPECT_EQ(events[0].word(3), 0x400u);
    EXPECT_EQ(events[0].word(5), 1u);  // notify2: the slot

    // The steps run in addition to what the command already does. Notify values left out are
    // filled with zero: {100, 1, 200} arrives as 100, 1, 200, 0.
    sim().call({{"op", "behaviour"},
                {"main", 0x10E00},
                {"sub", 0x100},
                {"steps",
                 {{{"event", {{"cmd_set", 0xE0100}, {"cmd", 0x100}, {"notify", {100, 1, 200}}}}},
                  {{"file", "/run/sd/marker"}, {"content", "rotated"}}}}});
    ASSERT_EQ(send(camlinkRequest(0x10E00, 0x100, 1)), 0);
    // The inbox still holds the format's event, so the new one is the second and is found at index
    // 1.
    events = waitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(bytesWords(events[1].bytes), (std::vector<uint32_t>{0x7777CCCC, 1, 0xE0100, 0x100, 100, 1, 200, 0}));
    EXPECT_EQ(root().readFile("/run/sd/marker"), "rotated");

    // A refused setting is neither stored nor acted on.
    sim().addRule({{"main", 0x30600}, {"sub", 0x100}, {"action", "refuse"}});
    Inbox::instance().clear();
    ASSERT_EQ(send(camlinkRequest(0x30600, 0x100, 1)), 0);
    // Twice the 100 ms after which a format normally reports its end, so an event sent in spite of
    // the refusal would be seen.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(eventsOnly(Inbox::instance().pieces()).empty());

    // A replacing behaviour: the format's built-in end (100 ms) no longer comes, the added event (200 ms) does.
    sim().clearRules();
    // The refusing rule has no count and would go on blocking the format, so the rules are cleared
    // first. json::array keeps the single step inside an array, since nested braces alone can be
    // read as the step object itself.
    sim().call({{"op", "behaviour"},
                {"main", 0x30600},
                {"sub", 0x100},
                {"replace", true},
                {"steps", nlohmann::json::array({{{"event", {{"cmd_set", 0xE0100}, {"cmd", 0x100}}}, {"delay_ms", 200}}})}});
    Inbox::instance().clear();
    ASSERT_EQ(send(camlinkRequest(0x30600, 0x100, 1)), 0);
    events = waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    // Had the built-in end survived, it would have come at 100 ms, ahead of the added event at 200
    // ms, and this word would read 0x10200.
    EXPECT_EQ(events[0].word(2), 0xE0100u);
}

// A still playback, from the card (mode 0) or from the camera's memory (mode 2): answered at once, then the
// still shown (playback finished, still) 300 ms later; a refused one shows nothing, and so does a camera
// scripted to show no still.
TEST_F(RtosSimTest, AStillPlaybackIsAnsweredThenReportedShown)
{
    const std::vector<uint32_t> shown = {0x7777CCCC, 1, 0x10200, 0x300, 0, 0, 0, 0};
    for (const uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        Inbox::instance().clear();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(send(camlinkRequest(0x50300, 0x600, 1, mode)), 0);  // setStillPlayback
        // Checked as soon as the send returns, well inside the 300 ms before the still is
        // reported.
        EXPECT_TRUE(eventsOnly(Inbox::instance().pieces()).empty()) << "shown before its answer";
        const auto events = waitForEvents(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
        EXPECT_EQ(bytesWords(events[0].bytes), shown);
    }

    // The order matters: the single refusal is spent on the mode 0 request, so the mode 2 request
    // after it meets the replaced behaviour, whose empty step list reports nothing.
    sim().addRule({{"main", 0x50300}, {"sub", 0x600}, {"action", "refuse"}, {"count", 1}});
    Inbox::instance().clear();
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x600, 1, 0)), 0);
    sim().call({{"op", "behaviour"}, {"main", 0x50300}, {"sub", 0x600}, {"replace", true}, {"steps", json::array()}});
    ASSERT_EQ(send(camlinkRequest(0x50300, 0x600, 1, 2)), 0);
    // Twice the usual 300 ms, enough for either request to have reported if it was going to.
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(eventsOnly(Inbox::instance().pieces()).empty());
    EXPECT_EQ(Inbox::instance().pieces().size(), 2u);  // the two answers
}

// A display size in the idle mode: the HDMI output settles on it and reports its connection with the format
// it runs; not when the camera leaves the idle mode first, for a size without an HDMI format, or without a
// monitor.
TEST_F(RtosSimTest, ADisplaySizeInTheIdleModeIsReportedByTheHdmiOutput)
{
    constexpr uint32_t kMode = 0x20100, kDisplaySize = 0x10F00, kHdmiStatus = 0x40100;
    // The size set and the format reported use different numbers: sizes 0 and 2 both report format
    // 2, and size 5 reports 6. The format arrives in word 5, after a 1 for the connection.
    const struct {
        uint32_t size;
        uint32_t format;
    } reported[] = {{2, 2}, {3, 3}, {0, 2}, {1, 1}, {5, 6}};
    size_t count = 0;
    for (const auto& r : reported) {
        SCOPED_TRACE(r.size);
        ASSERT_EQ(send(camlinkRequest(kMode, 0x100, 1)), 0);
        ASSERT_EQ(send(camlinkRequest(kDisplaySize, 0x100, r.size)), 0);
        // The inbox is not cleared between rounds, so the expected total grows by one each time
        // and the newest event is the last.
        const auto events = waitForEvents(++count);
        ASSERT_EQ(events.size(), count);
        EXPECT_EQ(bytesWords(events.back().bytes),
                  (std::vector<uint32_t>{0x7777CCCC, 1, 0x10100, 0x300, 1, r.format, 0, 0}));
    }

    // The camera back in the live mode before the output settled; UXGA, which the HDMI output has no
    // format for; then a size while no monitor is connected.
    ASSERT_EQ(send(camlinkRequest(kMode, 0x100, 1)), 0);
    ASSERT_EQ(send(camlinkRequest(kDisplaySize, 0x100, 3)), 0);
    ASSERT_EQ(send(camlinkRequest(kMode, 0x100, 2)), 0);
    ASSERT_EQ(send(camlinkRequest(kMode, 0x100, 1)), 0);
    ASSERT_EQ(send(camlinkRequest(kDisplaySize, 0x100, 4)), 0);
    std::this_thread::sleep_for(1500ms);
    // Status 0 takes the monitor away only after the pause, so the silence of the two earlier
    // sizes is not owed to the missing monitor.
    ASSERT_EQ(send(camlinkRequest(kHdmiStatus, 0x200, 0)), 0);
    ASSERT_EQ(send(camlinkRequest(kDisplaySize, 0x100, 2)), 0);
    std::this_thread::sleep_for(1500ms);
    // The total is still that of the loop: none of the three later sizes added an event.
    EXPECT_EQ(eventsOnly(Inbox::instance().pieces()).size(), count);
}

TEST_F(RtosSimTest, ResetForgetsStoredSettings)
{
    // The high bit separates reading from setting: 0x40100 stores the values and 0x80040100 asks
    // for them.
    ASSERT_EQ(send(camlinkRequest(0x40100, 0x100, 0, 0, 0, 0)), 0);  // a setting stored over a default
    ASSERT_EQ(send(camlinkRequest(0x80040100, 0x100)), 0);
    sim().reset();
    ASSERT_EQ(send(camlinkRequest(0x80040100, 0x100)), 0);
    // Resetting the simulator leaves the inbox alone, so it holds the answer to the setting, then
    // the value before the reset and the value after it.
    const auto pieces = Inbox::instance().waitFor(3);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].word(4), 0u);
    EXPECT_EQ(pieces[2].word(4), 1u);  // the default again: the SD card is there
}

TEST_F(RtosSimTest, TheLogKeepsEveryMessageWithChannelTimeAndSender)
{
    uint8_t info = CM_ZODO_INVALID_HANDLE;
    ASSERT_EQ(CM_ZODO_Open(5, &info), 0);
    // Taking the next log index first leaves out whatever earlier tests logged.
    const uint64_t since = sim().logNext();
    ASSERT_EQ(send(camlinkRequest(0x10100, 0x100, 1)), 0);
    // 61 words of four bytes make the 244 bytes that are sent and later expected in the log.
    const std::string infoFrame = wordBytes(std::vector<uint32_t>(61, 0x8888DDDD));
    ASSERT_EQ(CM_ZODO_Send(info, infoFrame.data(), 244, 1), 0);
    ASSERT_EQ(send(camlinkRequest(0x10100, 0x200, 2)), 0);
    const auto all = sim().log(since);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["channel"], 1);
    EXPECT_EQ(all[1]["channel"], 5);
    EXPECT_EQ(all[1]["length"], 244);
    EXPECT_EQ(all[2]["sub"], 0x200);
    // Equal times are allowed because messages can fall within the same millisecond.
    EXPECT_LE(all[0]["time_ms"].get<int64_t>(), all[2]["time_ms"].get<int64_t>());
    // The library runs inside the test process, so the sender recorded for the message is this
    // process, by its pid and by the name the kernel keeps in /proc/self/comm.
    EXPECT_EQ(all[0]["pid"], static_cast<uint32_t>(::getpid()));
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(all[0]["process"], name);

    // The second argument narrows the log to one channel, leaving out the message on channel 5.
    // The starting index is inclusive: from the second of three messages, two are returned.
    EXPECT_EQ(sim().log(since, 1).size(), 2u);
    EXPECT_EQ(sim().log(all[1]["index"].get<uint64_t>()).size(), 2u);
    CM_ZODO_Close(info);
}

TEST(RtosSimControl, BadRequestsAreAnsweredWithTheirFault)
{
    // Several entries sit just past a limit: channel 16 follows the last valid number 15, "abc"
    // has an odd count of hex digits, 0xFFFFFFF0 plus 32 runs past the 32-bit address range, and
    // 0x100000000 is the first address beyond it.
    const json bad[] = {
        {{"op", "nonsense"}},
        {{"op", "rule"}, {"action", "refuse"}},                                   // no command
        {{"op", "rule"}, {"main", 1}, {"sub", 1}, {"action", "explode"}},
        {{"op", "rule"}, {"main", "0xZZ"}, {"sub", 1}, {"action", "drop"}},
        {{"op", "frame"}, {"channel", 16}, {"hex", "00"}},
        {{"op", "frame"}, {"channel", 3}, {"hex", "abc"}},
        {{"op", "frame"}, {"channel", 3}, {"hex", ""}},
        {{"op", "mem_read"}, {"addr", 0xFFFFFFF0u}, {"length", 32}},
        {{"op", "mem_write"}, {"addr", 0x100000000ull}, {"hex", "00"}},
        {{"op", "fault"}, {"name", "gremlins"}},
        {{"op", "behaviour"}, {"main", 1}, {"sub", 1}, {"steps", {{{"dance", 1}}}}},
        {{"op", "event"}, {"cmd_set", 1}},
    };
    for (const auto& r : bad) {
        const json reply = sim().request(r);
        // The defaults are chosen to fail the test: a reply without "ok" counts as a success and
        // one without "error" as an empty message.
        EXPECT_FALSE(reply.value("ok", true)) << r.dump();
        EXPECT_FALSE(reply.value("error", std::string()).empty()) << r.dump();
    }
    // Numbers in C notation are taken.
    EXPECT_TRUE(sim().request({{"op", "mem_read"}, {"addr", "0x4FE90050"}, {"length", "4"}}).value("ok", false));
    // The connection survives all of it.
    EXPECT_TRUE(sim().request({{"op", "ping"}}).value("ok", false));
}

// A process speaking the link protocol by hand, one frame at a time, reading each Ack.
class RawLinkClient {
public:
    // The greeting carries the name as its payload, by which the client is found in the
    // simulator's list later, and uses sequence number 0. No reply to it is awaited. A failed
    // connect is only recorded, so a test has to check connected() first.
    RawLinkClient()
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = am::devicePath(cmfwk::kLinkSocket);
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        const std::string name = "rawlink";
        write({cmfwk::wire::WIRE_HELLO, 0, 0, static_cast<uint32_t>(name.size()), 4242, 0, 0}, name);
    }
    ~RawLinkClient() { close(m_fd); }
    bool connected() const { return m_connected; }
    // The status of the Ack to one request frame.
    int32_t request(uint32_t type, uint32_t channel, const std::string& payload = {})
    {
        // Numbers start at 1, which keeps every request apart from the greeting's 0.
        const uint32_t seq = ++m_seq;
        write({type, channel, seq, static_cast<uint32_t>(payload.size()), 1, 0, 0}, payload);
        for (;;) {
            cmfwk::wire::stWIRE_HEADER_t header{};
            if (!readFull(&header, sizeof header)) {
                // -99 marks a lost or silent connection and differs from the 0 and -1 that the
                // tests expect as statuses.
                return -99;
            }
            // The payload is read even for a frame that is then passed over; otherwise the next
            // header would be read from the middle of it.
            std::string body(header.length, '\0');
            if (!readFull(body.data(), body.size())) {
                return -99;
            }
            if (header.type == cmfwk::wire::WIRE_ACK && header.seq == seq) {
                // The cast restores the sign, so 0xFFFFFFFF is returned as -1.
                return static_cast<int32_t>(header.arg0);
            }
        }
    }

private:
    void write(const cmfwk::wire::stWIRE_HEADER_t& header, const std::string& payload)
    {
        // The header goes out as its bytes in memory, so both ends must agree on its layout and
        // byte order. The payload follows directly, and the header's length field must match its
        // size.
        std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
        bytes += payload;
        (void)::write(m_fd, bytes.data(), bytes.size());
    }
    // A stream may hand over a frame in parts, so reading goes on until the full size is in. The
    // 5000 ms limit applies to each wait, not to the whole read, and a size of zero succeeds at
    // once without touching the socket.
    bool readFull(void* into, size_t size)
    {
        auto* p = static_cast<char*>(into);
        while (size > 0) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 5000) != 1) {
                return false;
            }
            const ssize_t n = read(m_fd, p, size);
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    uint32_t m_seq = 0;
};

TEST(RtosSimLink, SendsOnAChannelNotOpenAreRefusedAndUnknownChannelNumbersLeaveNoState)
{
    sim().reset();
    const uint64_t since = sim().logNext();
    RawLinkClient client;
    ASSERT_TRUE(client.connected());
    const std::string request = camlinkRequest(0x00040100, 0x100, 1);
    // The steps build on each other: channel 1 is refused before its open, accepted while open and
    // refused again after its close. 0x80000000 and 0xFFFFFFFF turn negative when read as signed,
    // so a check against the upper limit alone would let them through.
    const struct {
        const char* what;
        uint32_t type;
        uint32_t channel;
        int32_t status;
    } steps[] = {
        {"send on a channel never opened", cmfwk::wire::WIRE_SEND, 1, -1},
        {"open of a number past the channels", cmfwk::wire::WIRE_OPEN, 16, -1},
        {"open of a number that reads as negative", cmfwk::wire::WIRE_OPEN, 0x80000000u, -1},
        {"send on such a number", cmfwk::wire::WIRE_SEND, 0xFFFFFFFFu, -1},
        {"close of a channel never opened", cmfwk::wire::WIRE_CLOSE, 7, -1},
        {"close of such a number", cmfwk::wire::WIRE_CLOSE, 0x80000000u, -1},
        {"open", cmfwk::wire::WIRE_OPEN, 1, 0},
        {"send on it", cmfwk::wire::WIRE_SEND, 1, 0},
        {"close", cmfwk::wire::WIRE_CLOSE, 1, 0},
        {"send after the close", cmfwk::wire::WIRE_SEND, 1, -1},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(client.request(step.type, step.channel, step.type == cmfwk::wire::WIRE_SEND ? request : ""),
                  step.status)
            << step.what;
    }
    // Without this flag the test would pass when the client is absent from the list and its
    // channels were never looked at.
    bool seen = false;
    const json reply = sim().call({{"op", "clients"}});
    for (const auto& c : reply["clients"]) {
        if (c["process"] == "rawlink") {
            seen = true;
            EXPECT_TRUE(c["channels"].empty()) << c.dump();
        }
    }
    EXPECT_TRUE(seen) << reply.dump();
    // Only the send on the open channel was taken and logged.
    const auto logged = sim().log(since);
    // Four of the steps are sends, and only the one made between the open and the close may reach
    // the log.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["channel"], 1);
}

TEST(RtosSimControl, RtossimctlSendsOneRequestFromItsArguments)
{
    Inbox::instance().clear();
    uint8_t events = CM_ZODO_INVALID_HANDLE;
    ASSERT_EQ(CM_ZODO_Open(4, &events), 0);
    ASSERT_EQ(CM_ZODO_SetReceiverCB(events, &Inbox::callback), 0);
    // The event below is sent by another process, so the simulator must already know that channel
    // 4 is open here; otherwise it could go out with nobody listening.
    ASSERT_TRUE(sim().waitForChannel(4));

    std::string out;
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "ping"}, &out), 0);
    EXPECT_EQ(out, "{\"ok\":true}\n");
    // Each key=value argument becomes a field of the request, with C notation and JSON lists
    // accepted as values. The one notify value given is followed by zeros in the event.
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "event", "cmd_set=0x10100", "cmd=0x200", "notify=[1]"}, &out),
              0);
    const auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(bytesWords(pieces[0].bytes), (std::vector<uint32_t>{0x7777CCCC, 1, 0x10100, 0x200, 1, 0, 0, 0}));
    // A whole JSON object may stand in place of the separate arguments. The address 1342177280 is
    // 0x50000000, which is read back next.
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "{\"op\": \"mem_write\", \"addr\": 1342177280, \"text\": \"x\"}"}, &out), 0);
    EXPECT_EQ(sim().readText(0x50000000u), "x");

    // Exit code 1 stands for a request that was turned down or could not be delivered, and 2 for
    // arguments that form no request, the help option included.
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "nonsense"}, &out), 1);
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "event", "novalue"}, &out), 2);
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "--help"}, &out), 2);
    EXPECT_EQ(am::testkit::runToEnd({AM_RTOSSIMCTL_PATH, "--control", "/nonexistent/ctl", "ping"}, &out), 1);
    CM_ZODO_Close(events);
}

// From a clean simulator: camera-link requests out on channel 1, answers into the inbox on channel 0.
void openCamlink(uint8_t& send, uint8_t& answers)
{
    // A fatal assertion in this helper only leaves the helper, which is why its callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    sim().reset();
    Inbox::instance().clear();
    ASSERT_EQ(CM_ZODO_Open(1, &send), 0);
    ASSERT_EQ(CM_ZODO_Open(0, &answers), 0);
    ASSERT_EQ(CM_ZODO_SetReceiverCB(answers, &Inbox::callback), 0);
}

// Last: it restarts the simulator under the other tests' feet.
TEST(RtosSimRestart, TheLibraryReconnectsWhenTheRtosComesBack)
{
    uint8_t send = CM_ZODO_INVALID_HANDLE;
    uint8_t answers = CM_ZODO_INVALID_HANDLE;
    ASSERT_NO_FATAL_FAILURE(openCamlink(send, answers));
    // Memory written before the restart is still there after it.
    sim().writeMemory(0x4E000000u, "kept");

    sim().stop();
    const std::string frame = camlinkRequest(0x80040100, 0x100);
    // Sending is repeated until it fails, so the test does not depend on the library noticing the
    // loss at the very first call.
    EXPECT_TRUE(am::testkit::waitUntil([&] { return CM_ZODO_Send(send, frame.data(), 32, 1) == -1; }));
    uint8_t h = CM_ZODO_INVALID_HANDLE;
    EXPECT_EQ(CM_ZODO_Open(1, &h), -1);  // nobody to talk to
    EXPECT_EQ(CM_ZODO_Close(answers), 0);  // the stale handles still close
    EXPECT_EQ(CM_ZODO_Close(send), 0);

    sim().restart();
    EXPECT_EQ(sim().readMemory(0x4E000000u, 4), "kept");
    // The old handles were closed while the simulator was down, so both channels are opened afresh
    // and the receiver is attached again.
    ASSERT_EQ(CM_ZODO_Open(1, &send), 0);
    ASSERT_EQ(CM_ZODO_Open(0, &answers), 0);
    ASSERT_EQ(CM_ZODO_SetReceiverCB(answers, &Inbox::callback), 0);
    ASSERT_EQ(CM_ZODO_Send(send, frame.data(), 32, 1), 0);
    const auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    // 1 is the default answer for the SD card, as expected from a simulator that has just started.
    EXPECT_EQ(pieces[0].word(4), 1u);
    CM_ZODO_Close(answers);
    CM_ZODO_Close(send);
}

// Also last: the handles stay open across a crash of the simulator.
TEST(RtosSimRestart, OpenHandlesWorkAgainAfterTheRtosWasKilledWithoutBeingOpenedAgain)
{
    uint8_t send = CM_ZODO_INVALID_HANDLE;
    uint8_t answers = CM_ZODO_INVALID_HANDLE;
    ASSERT_NO_FATAL_FAILURE(openCamlink(send, answers));

    // SIGKILL cannot be caught, so the simulator gets no chance to close its connections in an
    // orderly way. Its exit is awaited before the library is tested against the loss.
    ASSERT_TRUE(sim().process().signal(SIGKILL));
    ASSERT_TRUE(sim().process().waitForExit());
    const std::string frame = camlinkRequest(0x80040100, 0x100);
    EXPECT_TRUE(am::testkit::waitUntil([&] { return CM_ZODO_Send(send, frame.data(), 32, 1) == -1; }));
    sim().restart();
    // The next call reaches the new simulator and the answer comes back on the old handle.
    ASSERT_EQ(CM_ZODO_Send(send, frame.data(), 32, 1), 0);
    ASSERT_EQ(Inbox::instance().waitFor(1).size(), 1u);
    // The test never opens channel 0 a second time, so its being open in the new simulator shows
    // that the library restored it together with its receiver.
    EXPECT_TRUE(sim().waitForChannel(0));
    EXPECT_EQ(CM_ZODO_Close(answers), 0);
    EXPECT_EQ(CM_ZODO_Close(send), 0);
    // Closed once each: the simulator keeps no channel of this process open.
    EXPECT_TRUE(am::testkit::waitUntil([&] {
        const nlohmann::json reply = sim().call({{"op", "clients"}});
        for (const auto& client : reply["clients"]) {
            if (!client["channels"].empty()) {
                return false;
            }
        }
        return true;
    }));
}

}  // namespace
