// Event service end to end: the simulated RTOS sends camera events, a fake hub polls the messages, the block words follow.
#include "service_process.h"

#include "rtossim_testkit.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::blockWord;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::ServiceProcess;
using am::testkit::SandboxRoot;
using am::testkit::waitUntil;
using nlohmann::json;

// A fixed port rather than a free one: the hub connects here, and the test of an endpoint in use
// occupies it before the service starts.
constexpr const char* kEndpoint = "tcp://127.0.0.1:2004";
constexpr int kPoll = 0x10008;
// Places of the words in the shared block, as blockWord takes them. They are compared as signed
// 32-bit values, so a position sent as 0xFFFFFFFF reads back as -1.
constexpr std::size_t kZoomPos = 456, kZoomState = 460, kPlaybackTime = 468, kZoomMaxPos = 472;

// The frame's bytes as hex: little-endian words, as the RTOS sends them.
std::string frameHex(std::initializer_list<uint32_t> words)
{
    // Each word becomes four bytes and so eight hex digits: a frame of eight words is 32 bytes or
    // 64 digits, which is why cutting at 62 digits gives 31 bytes.
    return am::testkit::RtosSim::toHex(am::testkit::wordBytes(words));
}

// A focus event as the marker after events that must queue nothing: the next message is the marker's.
const std::string kMarkerBody = R"({"dest": "system", "focus": {"status": "begin"}, "src": "event"})";

// Each test gets a fresh sandbox and chooses itself when the RTOS, the service and the hub come
// up, since several tests depend on that order. The service is a local of the test body, so it is
// gone before these members are destroyed.
class NoticewardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The service inherits this mask. 022 takes nothing away from 0644 or 0755, so the file
        // modes checked later do not depend on the shell that ran the tests.
        umask(022);
    }

    // The simulated RTOS, with its control connection.
    void startRtos() { rtos = std::make_unique<am::testkit::RtosSim>(); }

    // Returns as soon as the process is started, without waiting for its channel or loop; tests
    // where the RTOS is absent or the start must fail use it directly. It checks with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ServiceProcess> startNoticeward()
    {
        auto service = std::make_unique<ServiceProcess>(sandbox, NOTICEWARD, "noticeward");
        EXPECT_TRUE(service->start()) << service->child().error();
        return service;
    }

    // Started, its channel open and its map loaded.
    std::unique_ptr<ServiceProcess> startReady()
    {
        auto service = startNoticeward();
        // An event sent before the channel is open would have no receiver, so this wait comes
        // before anything a test sends.
        EXPECT_TRUE(waitUntil([&] { return channelOpen(); })) << service->log();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        // This poll takes one answer off the service, so it has to stay ahead of the first event;
        // afterwards the next message is the one the test caused.
        EXPECT_TRUE(hub->poll().has_value());
        return service;
    }

    // Asks the simulated RTOS, not the service, so it needs startRtos first: rtos is a null
    // pointer until then. It matches on the process name and on channel 4, and a reply without
    // clients counts as not open, which lets waitUntil simply ask again.
    bool channelOpen()
    {
        const json reply = rtos->request({{"op", "clients"}});
        for (const auto& client : reply.value("clients", json::array())) {
            if (client.value("process", "") == "noticeward") {
                for (const auto& channel : client["channels"]) {
                    if (channel == 4) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Sends a well-formed event and checks that exactly one receiver took it, so a closed channel
    // shows up here and not as a missing message later. A failed ASSERT leaves only this helper;
    // the test body goes on.
    void sendEvent(uint32_t cmdSet, uint32_t cmd, std::vector<uint32_t> notify, uint32_t version = 1)
    {
        const json reply = rtos->request(
            {{"op", "event"}, {"cmd_set", cmdSet}, {"cmd", cmd}, {"notify", notify}, {"version", version}});
        ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
        ASSERT_EQ(reply.value("delivered", 0), 1) << reply.dump();
    }

    // Sends raw hex on channel 4 for frames that sendEvent cannot build: short, long, with a wrong
    // magic or with the continuation flag. The caller gives hex and, if wanted, cont; the
    // operation and channel are filled into a copy.
    void sendFrame(const json& request)
    {
        json r = request;
        r["op"] = "frame";
        r["channel"] = 4;
        const json reply = rtos->request(r);
        ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    }

    // The marker arrives next: whatever came before it queued nothing.
    void expectNothingQueuedBeforeMarker()
    {
        // Proves an absence without waiting out a time limit. If an earlier event had queued
        // something, that message would come first and fail the comparison of id and text.
        sendEvent(0xE0100, 0x200, {1, 0, 0, 0});
        EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 402, kMarkerBody));
    }

    // Members are destroyed in reverse order: the hub first, then the RTOS, and last the sandbox
    // whose files they may still use.
    SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::unique_ptr<FakeHub> hub;
};

// One row of the event table. A row with id 0 has no body, since the marker check takes the place
// of the text comparison; a log line can go with either kind of row.
struct EventCase {
    const char* what;
    uint32_t cmdSet, cmd;
    std::vector<uint32_t> notify;
    int id;            // 0: nothing queued
    const char* body;  // the exact text
    const char* logLine;  // an error line it writes, or null
};

// Bodies are compared as exact text, with keys in alphabetical order at each level. An unknown
// code does not have one outcome: connection kind 6 and result 0x500 still queue the text null,
// while an unknown error, group or lens event queues nothing. HDMI codes 4 and 9 both give
// 480p60fps. The same word 0xFFFFFFFF is printed unsigned as a format slot, 4294967295, but signed
// as an error code, -1.
const EventCase kEvents[] = {
    {"focus begins", 0xE0100, 0x200, {1, 0, 0, 0}, 402, R"({"dest": "system", "focus": {"status": "begin"}, "src": "event"})", nullptr},
    {"focus ends", 0xE0100, 0x200, {2, 0, 0, 0}, 402, R"({"dest": "system", "focus": {"status": "end"}, "src": "event"})", nullptr},
    {"external HDMI detected", 0xE0300, 0x100, {0, 0, 0, 0}, 405, R"({"dest": "system", "hdmi": "detect", "src": "event"})", nullptr},
    {"HDMI cable in", 0x10100, 0x100, {0, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"cable": "inserted"}, "src": "event"})", nullptr},
    {"HDMI cable out", 0x10100, 0x100, {1, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"cable": "removed"}, "src": "event"})", nullptr},
    {"SD card in", 0x10100, 0x200, {0, 0, 0, 0}, 403, R"({"dest": "system", "sd card": {"status": "inserted"}, "src": "event"})", nullptr},
    {"SD card out", 0x10100, 0x200, {3, 0, 0, 0}, 403, R"({"dest": "system", "sd card": {"status": "removed"}, "src": "event"})", nullptr},
    {"HDMI connected 720p", 0x10100, 0x300, {1, 3, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "720p60fps"}}}, "src": "event"})", nullptr},
    {"HDMI connected 4k", 0x10100, 0x300, {1, 1, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "4k30fps"}}}, "src": "event"})", nullptr},
    {"HDMI connected code 4", 0x10100, 0x300, {1, 4, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "480p60fps"}}}, "src": "event"})", nullptr},
    {"HDMI connected code 9", 0x10100, 0x300, {1, 9, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": {"resolution": "480p60fps"}}}, "src": "event"})", nullptr},
    {"HDMI disconnected", 0x10100, 0x300, {2, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ok"}}, "src": "event"})", nullptr},
    {"HDMI connect failed", 0x10100, 0x300, {3, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": "ng"}}, "src": "event"})", nullptr},
    {"HDMI not supported", 0x10100, 0x300, {4, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"connect": "not supported"}}, "src": "event"})", nullptr},
    {"HDMI disconnect failed", 0x10100, 0x300, {5, 0, 0, 0}, 403, R"({"dest": "system", "hdmi": {"connection": {"disconnect": "ng"}}, "src": "event"})", nullptr},
    {"connection of unknown kind", 0x10100, 0x300, {6, 0, 0, 0}, 403, "null", nullptr},
    {"RGB cable out", 0x10100, 0x400, {1, 0, 0, 0}, 403, R"({"dest": "system", "rgb": {"cable": "removed"}, "src": "event"})", nullptr},
    {"RGB connected XGA", 0x10100, 0x500, {1, 6, 0, 0}, 403, R"({"dest": "system", "rgb": {"connection": {"connect": {"resolution": "1024x768p60fps"}}}, "src": "event"})", nullptr},
    {"RGB connected 4k", 0x10100, 0x500, {1, 1, 0, 0}, 0, nullptr, "RGB can not ouput 4K"},
    {"still ok", 0x10200, 0x100, {0, 0, 0, 0}, 404, R"({"dest": "system", "src": "event", "still": "ok"})", nullptr},
    {"still ng", 0x10200, 0x100, {2, 0, 0, 0}, 404, R"({"dest": "system", "src": "event", "still": "ng"})", nullptr},
    {"recording ok", 0x10200, 0x200, {0, 0, 0, 0}, 404, R"({"dest": "system", "src": "event", "video": {"status": "ok"}})", nullptr},
    {"recording 4 GB", 0x10200, 0x200, {1, 1, 0, 0}, 404, R"({"dest": "system", "src": "event", "video": {"result": "4gb limit", "status": "ng"}})", nullptr},
    {"recording media full", 0x10200, 0x200, {1, 3, 0, 0}, 404, R"({"dest": "system", "src": "event", "video": {"result": "media full", "status": "ng"}})", nullptr},
    {"recording other", 0x10200, 0x200, {1, 9, 0, 0}, 404, R"({"dest": "system", "src": "event", "video": {"result": "", "status": "ng"}})", nullptr},
    {"still playback ok", 0x10200, 0x300, {0, 0, 0, 0}, 404, R"({"dest": "system", "playback": {"still": {"status": "ok"}}, "src": "event"})", nullptr},
    {"movie playback decode", 0x10200, 0x300, {1, 1, 2, 0}, 404, R"({"dest": "system", "playback": {"video": {"result": "decode", "status": "ng"}}, "src": "event"})", nullptr},
    {"format ng", 0x10200, 0x400, {1, 1, 2, 0}, 404, R"({"dest": "system", "format": {"result": "not supported", "slot": "1", "status": "ng"}, "src": "event"})", nullptr},
    {"format slot unsigned", 0x10200, 0x400, {0, 0xFFFFFFFF, 0, 0}, 404, R"({"dest": "system", "format": {"slot": "4294967295", "status": "ok"}, "src": "event"})", nullptr},
    {"unknown result", 0x10200, 0x500, {0, 0, 0, 0}, 404, "null", nullptr},
    {"preview error", 0x10300, 0x100, {7, 0, 0, 0}, 0, nullptr, "notify preview error.err code = 7"},
    {"capture error", 0x10300, 0x200, {8, 0, 0, 0}, 404, R"({"dest": "system", "src": "event", "still": "ng"})", "notify image capture error.err code = 8"},
    {"recording error", 0x10300, 0x300, {9, 0, 0, 0}, 404, R"({"dest": "system", "src": "event", "video": {"result": "proc error", "status": "ng"}})", "notify video recording error.err code = 9"},
    {"playback error", 0x10300, 0x400, {0xFFFFFFFF, 0, 0, 0}, 404, R"({"dest": "system", "playback": "ng", "src": "event"})", "notify playback error.err code = -1"},
    {"unknown error", 0x10300, 0x700, {0, 0, 0, 0}, 0, nullptr, "invalid error"},
    {"unknown group", 0x10400, 0x100, {0, 0, 0, 0}, 0, nullptr, nullptr},
    {"unknown lens event", 0xE0100, 0x300, {0, 0, 0, 0}, 0, nullptr, nullptr},
};

// All rows run against one service and one growing log, so a row's log text has to differ from the
// others' to prove anything; the distinct error codes 7, 8, 9 and -1 see to that.
TEST_F(NoticewardTest, EveryCameraEventBecomesItsExactMessageForTheHub)
{
    startRtos();
    auto service = startReady();
    for (const auto& event : kEvents) {
        SCOPED_TRACE(event.what);
        // Without this, the sync of an earlier 404 row would be counted for the current one, whose
        // list must hold exactly one sync or none.
        sandbox.clearCommandLog();
        sendEvent(event.cmdSet, event.cmd, event.notify);
        if (event.id != 0) {
            EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), event.id, event.body));
            // Results reach the hub only after the file systems were flushed.
            EXPECT_EQ(sandbox.commandLog(), event.id == 404 ? std::vector<std::string>{"sync"} : std::vector<std::string>{});
        } else {
            expectNothingQueuedBeforeMarker();
        }
        if (event.logLine != nullptr) {
            EXPECT_TRUE(service->waitForLog(event.logLine));
        }
    }
    // These lines come from the playback error row: set 0x10300, command 0x400 and a first word of
    // 0xFFFFFFFF, each printed as eight hex digits. Changing that row means changing both texts.
    EXPECT_TRUE(service->waitForLog("code: 7777cccc, ver: 1, cmd_set: 00010300, cmd: 00000400"));
    EXPECT_TRUE(service->waitForLog("notify1: ffffffff, notify2: 00000000, notify3: 00000000, notify4: 00000000"));
}

TEST_F(NoticewardTest, TheFlushBeforeAResultIsTheDevicesSyncNeverOneFoundOnPath)
{
    // A program named sync that comes first on PATH must not be what runs.
    ASSERT_TRUE(sandbox.writeFile("/decoy/sync", "#!/bin/sh\necho \"$0\" >> \"$AM_CAMERA_ROOT/tmp/decoy.log\"\n", 0755));
    // getenv returns null when PATH is unset, hence the empty fallback where the string is put
    // together.
    const char* path = std::getenv("PATH");
    startRtos();
    // Built by hand because startNoticeward passes no environment. The decoy folder goes in front
    // of the inherited PATH, so a plain lookup by name would find the decoy first.
    auto service = std::make_unique<ServiceProcess>(
        sandbox, NOTICEWARD, "noticeward",
        std::vector<std::pair<std::string, std::string>>{{"PATH", sandbox.hostPath("/decoy") + ":" + (path ? path : "")}});
    ASSERT_TRUE(service->start()) << service->child().error();
    ASSERT_TRUE(waitUntil([&] { return channelOpen(); })) << service->log();
    hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
    // A poll served: the service is in its loop with its map loaded, as in startReady.
    ASSERT_TRUE(hub->poll().has_value()) << service->log();
    sandbox.clearCommandLog();
    sendEvent(0x10200, 0x100, {0, 0, 0, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 404, R"({"dest": "system", "src": "event", "still": "ok"})"));
    EXPECT_EQ(sandbox.commandLog(), std::vector<std::string>{"sync"});
    // The two checks belong together: the command log shows that the sandbox's sync ran once, and
    // the absent decoy.log shows that the script in front on PATH did not run.
    EXPECT_FALSE(sandbox.exists("/tmp/decoy.log")) << sandbox.readFile("/tmp/decoy.log");
}

// Covers a link that breaks under a running service: one event before the kill, a poll while the
// RTOS is gone and one event after the restart, all through the same service process and the same
// hub.
TEST_F(NoticewardTest, EventsReachTheHubAgainAfterTheRtosIsKilledAndStartedAgain)
{
    startRtos();
    auto service = startReady();
    sendEvent(0xE0100, 0x200, {1, 0, 0, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 402, kMarkerBody));

    ASSERT_TRUE(rtos->process().signal(SIGKILL));
    // Waiting for the exit makes sure the next poll is answered while the RTOS is really gone, not
    // while it is still dying.
    ASSERT_TRUE(rtos->process().waitForExit());
    // Meanwhile the service goes on answering polls.
    auto answer = hub->poll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    rtos->restart();

    // The link library opens channel 4 again by itself; the event reaches the hub as before.
    ASSERT_TRUE(waitUntil([&] { return channelOpen(); })) << service->child().stderrText();
    sendEvent(0x10100, 0x100, {0, 0, 0, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 403, R"({"dest": "system", "hdmi": {"cable": "inserted"}, "src": "event"})"));
    // The library says so on its standard error once the RTOS has answered the reopening, which may
    // be after the channel shows open.
    EXPECT_TRUE(waitUntil([&] { return service->child().stderrText().find("cmfwk: link to the RTOS restored") != std::string::npos; }));
    // One copy is taken after the restored line has arrived, so the counts and the text printed on
    // failure speak of the same output.
    const std::string said = service->child().stderrText();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    // One break must give one lost line and one restored line, however many tries the reopening
    // took.
    EXPECT_EQ(count("cmfwk: link to the RTOS lost"), 1u) << said;
    EXPECT_EQ(count("cmfwk: link to the RTOS restored, 1 channel(s) open again"), 1u) << said;
    // Nothing was sent into a closed channel, so the message above did not depend on a lucky
    // retry.
    EXPECT_EQ(rtos->output().find("no receiver on channel 4"), std::string::npos) << rtos->output();
}

// Each row sends position, motion and maximum, then checks the message and the three words. Motion
// 1 is stored as state 1, 2 as 2, and 7 is reported as stop and stored as 0.
TEST_F(NoticewardTest, ZoomEventsQueueTheirMessageAndKeepTheZoomWordsCurrent)
{
    startRtos();
    auto service = startReady();
    struct {
        uint32_t position, motion, maximum;
        const char* body;
        int32_t state;
    } const cases[] = {
        {100, 1, 200, R"({"dest": "system", "src": "event", "zoom": {"max position": 200, "position": 100, "status": "start"}})", 1},
        {150, 2, 200, R"({"dest": "system", "src": "event", "zoom": {"max position": 200, "position": 150, "status": "working"}})", 2},
        {180, 7, 300, R"({"dest": "system", "src": "event", "zoom": {"max position": 300, "position": 180, "status": "stop"}})", 0},
        {0xFFFFFFFF, 1, 5, R"({"dest": "system", "src": "event", "zoom": {"max position": 5, "position": -1, "status": "start"}})", 1},
    };
    for (const auto& c : cases) {
        sendEvent(0xE0100, 0x100, {c.position, c.motion, c.maximum, 0});
        EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 402, c.body));
        // Neighbouring rows have different states (1, 2, 0, 1, from an initial 0), so this wait
        // cannot be satisfied by the row before. Position and maximum are then read once, without
        // waiting, so they must be in place by the time the state is.
        EXPECT_TRUE(waitUntil([&] { return blockWord(sandbox, kZoomState) == c.state; }));
        EXPECT_EQ(blockWord(sandbox, kZoomPos), static_cast<int32_t>(c.position));
        EXPECT_EQ(blockWord(sandbox, kZoomMaxPos), static_cast<int32_t>(c.maximum));
    }
}

// The order inside the service is the subject here: whoever gets the message may read the word at
// once and must find the new time.
TEST_F(NoticewardTest, PlaybackTimeIsStoredBeforeItsMessageIsQueued)
{
    startRtos();
    auto service = startReady();
    sendEvent(0x10200, 0x600, {42, 100, 0, 0});
    const auto message = hub->nextMessage();
    // Read once, with no waitUntil, because waiting would hide a word written too late. The
    // message is only compared afterwards, so that nothing delays this read.
    EXPECT_EQ(blockWord(sandbox, kPlaybackTime), 42) << "the word is written before the message exists";
    EXPECT_TRUE(isQueuedMessage(
        message, 404, R"({"dest": "system", "playback time": {"current time": 42, "last time": 100}, "src": "event"})"));
}

TEST_F(NoticewardTest, AFrameOfVersionTwoIsHandledLikeVersionOne)
{
    startRtos();
    auto service = startReady();
    sendEvent(0x10100, 0x200, {0, 0, 0, 0}, 2);
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 403,
                                R"({"dest": "system", "sd card": {"status": "inserted"}, "src": "event"})"));
}

TEST_F(NoticewardTest, MalformedFramesAreRefusedWithTheirLogLine)
{
    startRtos();
    auto service = startReady();
    // A complete, valid zoom frame to start from. Were one of its broken forms accepted, it would
    // queue a zoom message and set the position to 100.
    const std::string zoom = frameHex({0x7777CCCC, 1, 0xE0100, 0x100, 100, 1, 200, 0});
    // 31 bytes, a wrong magic, a fragment with more to follow.
    sendFrame({{"hex", zoom.substr(0, 62)}});
    // Only the magic differs, ending in D where the valid one ends in C; the length and the other
    // words are right.
    sendFrame({{"hex", frameHex({0x7777CCCD, 1, 0xE0100, 0x100, 100, 1, 200, 0})}});
    // The bytes are the valid frame unchanged, so the continuation flag alone has to cause the
    // refusal.
    sendFrame({{"hex", zoom}, {"cont", true}});
    // The marker travels on the same channel after the three frames, so its arrival also means
    // that they have been dealt with before the log is counted.
    expectNothingQueuedBeforeMarker();
    EXPECT_EQ(service->countInLog("Receive notify format error"), 3) << service->log();
    EXPECT_EQ(blockWord(sandbox, kZoomPos), 0);
}

TEST_F(NoticewardTest, ALongerDeliveryIsDecodedFromItsFirst32Bytes)
{
    startRtos();
    auto service = startReady();
    // Nine words make 36 bytes. The first eight are an ordinary SD card event and the ninth must
    // have no effect, so a longer delivery is accepted where one of 31 bytes is refused.
    sendFrame({{"hex", frameHex({0x7777CCCC, 1, 0x10100, 0x200, 0, 0, 0, 0, 0xDEADBEEF})}});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 403,
                                R"({"dest": "system", "sd card": {"status": "inserted"}, "src": "event"})"));
}

TEST_F(NoticewardTest, WithoutTheBlockEventsStillReachTheHubAndOnlyTheirWordsAreLost)
{
    // A folder in place of the shared file (it may be a mount): it is left alone, so the service runs
    // without the block.
    ASSERT_EQ(::mkdir(sandbox.hostPath("/run/shm/camera.conf").c_str(), 0755), 0);
    startRtos();
    auto service = startReady();
    // The service reports the missing block but stays up; startReady has already seen its channel
    // open and a poll answered.
    EXPECT_TRUE(service->waitForLog("don't create shared mem:/run/shm/camera.conf"));

    sendEvent(0x10100, 0x200, {0, 0, 0, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 403,
                                R"({"dest": "system", "sd card": {"status": "inserted"}, "src": "event"})"));
    // Unlike the SD card event before it, a zoom event also has words to store. The message must
    // come out complete even though that store cannot happen.
    sendEvent(0xE0100, 0x100, {100, 1, 200, 0});
    EXPECT_TRUE(isQueuedMessage(
        hub->nextMessage(), 402,
        R"({"dest": "system", "src": "event", "zoom": {"max position": 200, "position": 100, "status": "start"}})"));
    EXPECT_TRUE(service->waitForLog("m_AllSettings is null.It is not Initialize."));

    // Message 33 stores nothing either.
    auto answer = hub->request(33, R"({"playback time": 5})");
    ASSERT_TRUE(answer);
    // The hub gets the same answer as for a stored time; the lost word shows only in the log.
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    // Its line and the count of its run.
    EXPECT_TRUE(waitUntil([&] { return service->countInLog("m_AllSettings is null.It is not Initialize.") == 2; }))
        << service->log();
}

TEST_F(NoticewardTest, FirstStartCreatesTheSharedFileAndARestartKeepsItsSizeAndWords)
{
    // With the whole folder gone, the service has to create both the directory and the file, which
    // the three log lines below confirm.
    ASSERT_TRUE(am::testkit::removeTree(sandbox.hostPath("/run/shm")));
    startRtos();
    {
        // The inner scope ends the first service before the second is started, so this is a plain
        // restart and not one instance replacing another.
        auto service = startReady();
        EXPECT_TRUE(service->waitForLog("create directory /run/shm"));
        EXPECT_TRUE(service->waitForLog("create file /run/shm/camera.conf"));
        EXPECT_TRUE(service->waitForLog("create shared mem for highaccess_setting"));
        struct stat st;
        ASSERT_EQ(stat(sandbox.hostPath("/run/shm").c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and sticky bits: 01777 lets
        // everyone create files there, but only the owner remove them.
        EXPECT_EQ(st.st_mode & 07777, 01777u);
        ASSERT_EQ(stat(sandbox.hostPath("/run/shm/camera.conf").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_size, sysconf(_SC_PAGESIZE));
        sendEvent(0xE0100, 0x100, {100, 1, 200, 0});
        EXPECT_TRUE(hub->nextMessage());
        // The word must be in the file before the service is stopped, or the check after the
        // restart would have nothing to find.
        ASSERT_TRUE(waitUntil([&] { return blockWord(sandbox, kZoomPos) == 100; }));
        hub.reset();
        EXPECT_TRUE(service->child().stop(SIGTERM));
    }
    auto service = startReady();
    EXPECT_TRUE(service->waitForLog("create shared mem for highaccess_setting"));
    // An existing file must be mapped as it is. Creating it again would lose the 100 and 200
    // checked below, which no event has sent since the restart.
    EXPECT_EQ(service->countInLog("create file"), 0);
    EXPECT_EQ(sandbox.readFile("/run/shm/camera.conf").size(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(blockWord(sandbox, kZoomPos), 100);
    EXPECT_EQ(blockWord(sandbox, kZoomMaxPos), 200);
}

// Numbers are cut towards zero, so 12.9 gives 12 and -3.7 gives -3, and 1e12 is held at the
// largest 32-bit value, 2147483647. The rows build on each other: the last two store nothing and
// expect the value the fourth left behind.
TEST_F(NoticewardTest, PlaybackTimeMessagesOfTheHub)
{
    startRtos();
    auto service = startReady();
    struct {
        const char* body;
        int32_t stored;  // the word afterwards
        int answer;      // the reply's result, or 0 for none (nothing-to-send)
    } const cases[] = {
        {R"({"playback time": 12.9})", 12, 0},
        {R"({"playback time": -3.7})", -3, 0},
        {R"({"playback time": 7})", 7, 0},
        {R"({"playback time": 1e12})", 2147483647, 0},
        {R"({"playback time": "20"})", 2147483647, 0},
        {"abc", 2147483647, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto answer = hub->request(33, c.body);
        ASSERT_TRUE(answer);
        // A time given as a string is valid JSON of the wrong type and gets the ordinary
        // nothing-to-send, with only a log line. Text that is not JSON comes back under its own id
        // with result -1.
        if (c.answer == 0) {
            EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        } else {
            EXPECT_TRUE(isQueuedMessage(answer, 33, "", c.answer));
        }
        EXPECT_EQ(blockWord(sandbox, kPlaybackTime), c.stored);
    }
    EXPECT_TRUE(service->waitForLog(R"(Failed parse for json : {"playback time": "20"})"));
    // Without data: an answer with result -1.
    auto empty = hub->requestRecord(am::testkit::makeRecord(33, "", 0));
    EXPECT_TRUE(isQueuedMessage(empty, 33, "", -1));
}

// Message 4 is more lenient than message 33: unknown values and even text that is not JSON get
// nothing-to-send. Only an empty record or a failed read of the shared file gives -1.
TEST_F(NoticewardTest, SharedMemoryAnnouncementsAndPolls)
{
    startRtos();
    auto service = startReady();
    for (const char* body : {R"({"dest": "event", "src": "system", "shared memory": "already"})",
                             R"({"shared memory": "update"})", R"({"shared memory": "other"})", "not json"}) {
        auto answer = hub->request(4, body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND) << body;
    }
    EXPECT_TRUE(isQueuedMessage(hub->requestRecord(am::testkit::makeRecord(4, "", 0)), 4, "", -1));
    EXPECT_TRUE(service->waitForLog("Invalid parameter"));

    // The file gone: the announcement's read fails.
    ASSERT_TRUE(sandbox.remove("/run/shm/camera.conf"));
    // The same announcement succeeded at the top of the test, so the failure shows that the file
    // is looked up at each announcement and not only at the start.
    EXPECT_TRUE(isQueuedMessage(hub->request(4, R"({"shared memory": "already"})"), 4, "", -1));
    EXPECT_TRUE(service->waitForLog("Failed getSharedSetting"));

    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(hub->poll());
    }
    // startReady's poll counts as well, so six polls at least must leave a single line.
    EXPECT_EQ(service->countInLog("]: ON_IPC_SYSTEM_TO_EVENT_SOMETHING"), 1) << "only the first poll is logged";
}

// A camera whose RTOS comes up after Linux: the service answers the hub's polls meanwhile, opens its
// channel once the RTOS is there and from then on hands its events on as after an on-time start; its
// failure is written once, with a count, and the service never says it failed to start.
TEST_F(NoticewardTest, WithoutTheRtosTheServiceServesItsPollsAndOpensItsChannelOnceTheRtosIsUp)
{
    // startReady cannot be used here: it asks the RTOS for its clients, and there is none yet.
    auto service = startNoticeward();
    hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
    // Long enough for several tries.
    for (const auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;) {
        const auto answer = hub->poll();
        ASSERT_TRUE(answer) << service->log();
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
        std::this_thread::sleep_for(100ms);
    }
    // Missing the RTOS must not end the process, in contrast to an endpoint that is already taken.
    ASSERT_TRUE(service->child().running());
    startRtos();
    ASSERT_TRUE(waitUntil([&] { return channelOpen(); })) << service->log();
    sendEvent(0x10100, 0x200, {0, 0, 0, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 403, R"({"dest": "system", "sd card": {"status": "inserted"}, "src": "event"})"));
    // The tries' run ends a second after the last one with its count.
    EXPECT_TRUE(service->waitForLog("Failed open the ZODO for sender (")) << service->log();
    // The closing newline makes this match only the plain line; the later one goes on with a
    // bracket and the count, and the check above looks for that one.
    EXPECT_EQ(service->countInLog("]: Failed open the ZODO for sender\n"), 1) << service->log();
    EXPECT_EQ(service->countInLog("event channel 4 open: the camera answered after"), 1) << service->log();
    EXPECT_EQ(service->countInLog("Failed initialize"), 0) << service->log();
    // The zoom words reach the block: it was mapped while the channel waited.
    sendEvent(0xE0100, 0x100, {100, 1, 200, 0});
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 402,
                                R"({"dest": "system", "src": "event", "zoom": {"max position": 200, "position": 100, "status": "start"}})"));
    EXPECT_TRUE(waitUntil([&] { return blockWord(sandbox, kZoomPos) == 100; }));
}

TEST_F(NoticewardTest, AnEndpointInUseEndsTheServiceWithAFailure)
{
    startRtos();
    // The port has to be taken before the service starts, so that its own bind is the one that
    // fails.
    am::testkit::IpcServicePeer squatter(kEndpoint);
    auto service = startNoticeward();
    ASSERT_TRUE(service->child().waitForExit(10s));
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_TRUE(service->waitForLog("Failed initialize"));
    EXPECT_TRUE(service->waitForLog("Failed initialize of noticeward class"));
}

TEST_F(NoticewardTest, SigtermEndsTheServiceAfterItsLoop)
{
    startRtos();
    auto service = startReady();
    hub.reset();
    ASSERT_TRUE(service->child().stop(SIGTERM, 5s));
    // A status of 1 is also what a failed start gives, so the log line is needed to show that the
    // loop was left in order. A process killed outright by the signal would not have written it.
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_TRUE(service->waitForLog("End of process"));
}

TEST_F(NoticewardTest, ASecondStartReplacesTheFirstThatStopsOnSigint)
{
    startRtos();
    auto first = startReady();
    hub.reset();
    // The plain start is used because the first service may still hold channel 4, and channelOpen
    // would then be true without the second being ready.
    auto second = startNoticeward();
    ASSERT_TRUE(first->child().waitForExit(5s));
    EXPECT_EQ(first->child().exitStatus(), 1);
    EXPECT_TRUE(first->waitForLog("End of process"));
    EXPECT_TRUE(second->waitForLog("create shared mem for highaccess_setting", 10s));
    EXPECT_TRUE(second->child().running());
    // The pid file must name the newcomer, or a third start would signal a process that is gone.
    // stoi stops at the line's end, so a newline after the number does no harm.
    EXPECT_EQ(std::stoi(sandbox.readFile("/run/noticeward.pid")), second->child().pid());
}

TEST_F(NoticewardTest, ATwinThatDoesNotStopMakesTheNewStartGiveUp)
{
    // A live process of the same name that ignores SIGINT holds the pid file.
    am::testkit::TwinProcess holder(sandbox, "noticeward");
    ASSERT_TRUE(holder.start());
    // The test writes the pid file itself to make the holder look like a running service; the name
    // and the live pid together are what the new start meets.
    ASSERT_TRUE(sandbox.writeFile("/run/noticeward.pid", std::to_string(holder.pid()) + "\n"));

    auto service = startNoticeward();
    ASSERT_TRUE(service->child().waitForExit(10s));
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_TRUE(service->waitForLog("This process is already exist"));
    // Giving up must leave the other process alone: the new service ends with status 1 and does
    // not turn to a stronger signal.
    EXPECT_TRUE(holder.running());
}

}  // namespace
