// Serial service end to end: the real portward on a socat pty pair, a fake hub polling it, bodies compared parsed.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::recordText;
using am::testkit::SandboxRoot;
using am::testkit::SerialLine;
using am::testkit::ServiceProcess;
using am::testkit::TwinProcess;
using am::testkit::waitUntil;
using nlohmann::json;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2002";
constexpr int kPoll = 0x10002;
constexpr std::size_t kRecord = 0, kSwitchInput = 200, kCameraOutput = 240, kMassStorage = 244;
constexpr std::size_t kBlockSize = 476;

std::string frame(const std::string& payload)
{
    return SerialLine::frame(payload);
}

class PortwardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        umask(022);
        block.assign(kBlockSize, '\0');
        word(kCameraOutput, 1);
        writeBlock();
    }

    void word(std::size_t offset, int32_t value) { std::memcpy(&block[offset], &value, sizeof value); }
    void writeBlock() { ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", block)); }

    // socat pair, portward (short waits unless told otherwise), the hub's first poll answered.
    void start(const std::string& waits = "1500,1500", bool withLine = true)
    {
        if (withLine) {
            line = std::make_unique<SerialLine>(sandbox);
            ASSERT_TRUE(line->ok()) << line->error();
        }
        std::vector<std::pair<std::string, std::string>> env = serviceEnv;
        if (!waits.empty()) {
            env.emplace_back("AM_PORTWARD_WAITS_MS", waits);
        }
        service = std::make_unique<ServiceProcess>(sandbox, PORTWARD, "portward", env);
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(waitUntil([&] { return hub->poll().has_value(); })) << service->log();
    }

    // "already" announced and the port open.
    void startReady(const std::string& waits = "1500,1500")
    {
        start(waits);
        ASSERT_TRUE(hub->announceSettings("already").has_value());
        ASSERT_TRUE(portOpened()) << service->log();
    }

    // "Open port" logged, the service's end held open and a GET answered there (what came before
    // the input was cleared at opening is dropped).
    bool portOpened()
    {
        // Below debug there is no "Open port" line: the port held and answering show it.
        return (!serviceEnv.empty() || service->waitForLog("Open port")) &&
               waitUntil([&] { return line->openedBy(service->child().pid()); }) &&
               line->waitForAnswer("@MNG;RES");
    }

    std::string command(const std::string& payload, std::chrono::milliseconds timeout = am::testkit::DEFAULT_TIMEOUT)
    {
        EXPECT_TRUE(line->writeFrame(payload));
        return line->readFrame(timeout);
    }

    // The next request at the hub, its body parsed.
    // A request started while the hub's answer was handled goes out as that exchange's reply.
    std::optional<stIPCHEADER_t> nextRequest()
    {
        if (pending) {
            auto r = pending;
            pending.reset();
            return r;
        }
        return hub->nextMessage(am::testkit::DEFAULT_TIMEOUT);
    }
    void keep(const std::optional<stIPCHEADER_t>& reply)
    {
        if (reply && reply->id != IPC_NOTHING_TO_SEND) {
            ASSERT_FALSE(pending.has_value()) << "two requests in flight";
            pending = reply;
        }
    }
    void answerSuccess(const stIPCHEADER_t& request) { keep(hub->answerSuccess(request)); }
    void answerRaw(int id, const json& answer) { keep(hub->request(id, answer.dump())); }

    std::string quiet(std::chrono::milliseconds wait = 300ms) { return line->read(wait); }

    // The line's next frame while the hub polls every 100 ms, as the hub does: the verdict wait
    // counts the hub's exchange time.
    std::string frameWhilePolling(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            keep(hub->poll());
            const std::string got = line->readFrame(100ms);
            if (!got.empty()) {
                return got;
            }
        }
        return "";
    }

    // A still the hub took, its verdict awaited, and a set queued behind it.
    void stillTakenWithASetBehind()
    {
        const int queued = service->countInLog("push command queue");
        ASSERT_TRUE(line->writeFrame("@BTN;STL"));
        const auto still = nextRequest();
        ASSERT_TRUE(still.has_value());
        answerSuccess(*still);
        ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
        ASSERT_TRUE(waitUntil([&] { return service->countInLog("push command queue") > queued; }));
    }

    // The id of the service's n-th request (from 1): its ids run on from where its start put them.
    int requestId(int n)
    {
        const std::string log = service->log();
        const std::string start = "Request ids start after ";
        const std::size_t at = log.find(start);
        EXPECT_NE(at, std::string::npos) << log;
        return at == std::string::npos ? -1 : (std::stoi(log.substr(at + start.size())) + n) % 32768;
    }

    std::vector<std::pair<std::string, std::string>> serviceEnv;
    SandboxRoot sandbox;
    std::string block;
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
    std::optional<stIPCHEADER_t> pending;
};

json body(const std::optional<stIPCHEADER_t>& record)
{
    return record ? json::parse(recordText(*record), nullptr, false) : json();
}

TEST_F(PortwardTest, AnswersOnlyAfterTheAnnouncementWithAlready)
{
    start();
    ASSERT_TRUE(hub->announceSettings("update").has_value());
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(service->waitForLog("Open port", 200ms));
    ASSERT_TRUE(line->writeFrame("@MNG;RES"));
    EXPECT_EQ(quiet(500ms), "");
    ASSERT_TRUE(hub->announceSettings("already").has_value());
    ASSERT_TRUE(portOpened());
    EXPECT_EQ(quiet(300ms), "") << "bytes sent before the port opened are never answered";
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    // A second "already" opens nothing again.
    ASSERT_TRUE(hub->announceSettings("already").has_value());
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    EXPECT_EQ(service->countInLog("Open port"), 1);
}

TEST_F(PortwardTest, SetCommandReachesTheHubAndItsAnswerTheController)
{
    startReady();
    ASSERT_TRUE(line->writeFrame("@MNS;OIA;FULL"));
    const auto request = nextRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->id, 213);
    json expected = json::parse(R"({"aspect ratio": 1, "port": "ttyUSI1", "dest": "system", "src": "serial"})");
    expected["id"] = requestId(1);
    EXPECT_EQ(body(request), expected);
    answerSuccess(*request);
    EXPECT_EQ(line->readFrame(), frame("@MNS;OIA;OK"));
}

struct VerdictCase {
    const char* name;
    int verdictId;  // 0: none
    bool ok;
    int result;
    std::string reply;  // "" : nothing within the wait
};

TEST_F(PortwardTest, RecordCommandWaitsForTheVerdict)
{
    startReady("3000,800");
    const VerdictCase cases[] = {
        {"ok", 21, true, 0, frame("@BTN;REC;OK")},
        {"ng busy", 21, false, -1, frame("@BTN;REC;ERR1")},
        {"ng -5", 21, false, -5, frame("@BTN;REC;ERR5")},
        {"ng unknown code", 21, false, 9, frame("@BTN;REC;ERR3")},
        {"no verdict", 0, true, 0, frame("@BTN;REC;ERR3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(line->writeFrame("@BTN;REC;ON"));
        const auto request = nextRequest();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->id, 201);
        answerSuccess(*request);
        EXPECT_EQ(quiet(200ms), "") << "success alone writes nothing";
        keep(hub->sendVerdict(20, "still capture", true));  // another request's verdict
        EXPECT_EQ(quiet(100ms), "");
        if (c.verdictId != 0) {
            keep(hub->sendVerdict(c.verdictId, "record", c.ok, c.result));
        } else {
            EXPECT_EQ(quiet(1200ms), "") << "a hub that stands still does not use up the wait";
        }
        EXPECT_EQ(frameWhilePolling(am::testkit::DEFAULT_TIMEOUT), c.reply);
    }
    EXPECT_TRUE(service->waitForLog("Serial command timeout for notify response"));
}

TEST_F(PortwardTest, FramingAndPassThrough)
{
    startReady();
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string expected;
    };
    const std::string res = frame("@MNG;RES;AUTO");
    const std::string long64 = "\x02@" + std::string(61, 'A');       // with ETX: 64 bytes
    const std::string long65 = "\x02@" + std::string(61, 'A') + "B";  // with ETX: 65 bytes
    const Case cases[] = {
        {"split frame", {"\x02@MN", "G;R", "ES\x03"}, res},
        {"two frames in a chunk", {frame("@MNG;RES") + frame("@MNG;OIA")}, res + frame("@MNG;OIA;NORMAL")},
        {"CR LF after a frame", {frame("@MNG;RES") + "\r\n"}, res + "\r\n"},
        {"bytes before STX", {"\r\n\x02@MNG;RES\x03"}, res},
        {"stray ETX", {"xy\x03"}, "xy\x03"},
        {"stray ETX then a frame", {"xy\x03" + frame("@MNG;RES")}, "xy\x03" + res},
        {"64 bytes", {long64 + "\x03"}, frame("@ERR4")},
        {"65 bytes", {long65 + "\x03"}, long65 + "\x03"},
        {"five letters", {frame("@MNG;RESXY")}, frame("@MNG;ERR4")},
        {"no at sign", {frame("MNG;RES")}, frame("MNG;RES")},
        {"group of two", {frame("@MN;RES")}, frame("@ERR4")},
        {"item of two", {frame("@MNG;RE;1")}, frame("@ERR4")},
        {"five parameters", {frame("@MNS;IMK;1;2;3;4;5")}, frame("@MNS;IMK;ERR4")},
        {"empty parameter", {frame("@MNS;IMK;1;;3")}, frame("@MNS;IMK;ERR4")},
        {"unknown key", {frame("@MNS;XYZ;1")}, frame("@MNS;XYZ;ERR4")},
        {"refused parameter", {frame("@MNS;OIA;WIDE")}, frame("@MNS;OIA;ERR2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& chunk : c.chunks) {
            ASSERT_TRUE(line->write(chunk));
            std::this_thread::sleep_for(30ms);
        }
        EXPECT_EQ(line->read(1500ms, c.expected.size()), c.expected);
        EXPECT_EQ(quiet(100ms), "");
    }
    EXPECT_FALSE(hub->nextMessage(200ms).has_value()) << "nothing reached the hub";
}

// Garbage on the line: each pattern, then a good GET, which gets exactly its own answer; the
// overlong open frame comes back once, cut to the buffer's bound, when an ETX ends it.
TEST_F(PortwardTest, GarbageCostsNoRequest)
{
    startReady();
    const std::string get = frame("@MNG;RES");
    const std::string res = frame("@MNG;RES;AUTO");
    const std::string overlong[] = {"\x02" + std::string(199, 'A'), std::string(200, 'A'), std::string(200, 'A')};
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string expected;  // before the GET's answer
    };
    std::vector<Case> cases = {
        {"a frame without ETX", {"\x02@MNS;ZOM;1"}, ""},
        {"a frame without ETX, then bytes", {"\x02@MN", "xyz"}, ""},
        {"STX alone, three times", {"\x02", "\x02\x02"}, ""},
        {"more than 500 bytes without ETX", {overlong[0], overlong[1], overlong[2]}, ""},
        {"a frame and the start of the next", {get + "\x02@MNG;O", "IA\x03"}, res + frame("@MNG;OIA;NORMAL")},
    };
    // 120 times an ETX alone and an STX chunk without ETX, after an overlong open frame.
    Case cycles{"ETX chunk and STX chunk, 120 cycles", {overlong[0], overlong[1], overlong[2]},
                "\x02" + std::string(500, 'A') + "\x03"};
    for (int i = 0; i < 120; ++i) {
        cycles.chunks.push_back("\x03");
        cycles.chunks.push_back("\x02" + std::string(50, 'B'));
        if (i > 0) {
            cycles.expected += "\x02" + std::string(50, 'B') + "\x03";
        }
    }
    cases.push_back(cycles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& chunk : c.chunks) {
            ASSERT_TRUE(line->write(chunk));
            std::this_thread::sleep_for(c.chunks.size() > 10 ? 5ms : 30ms);
        }
        ASSERT_TRUE(line->write(get));
        EXPECT_EQ(line->read(am::testkit::DEFAULT_TIMEOUT, c.expected.size() + res.size()), c.expected + res);
        EXPECT_EQ(command("@MNG;RES"), res) << "the GET after it";
        EXPECT_EQ(quiet(100ms), "");
    }
    EXPECT_FALSE(hub->nextMessage(200ms).has_value()) << "nothing reached the hub";
}

// Ten seconds of frames that are no command, at the device's log level: the log grows by the first
// line of each text and the line that counts its repeats, a few KB (it grew by 2 MB), and the line
// still answers.
class PortwardLogBoundTest : public PortwardTest {
protected:
    PortwardLogBoundTest() { serviceEnv = {{"AM_CAMERA_LOG_LEVEL", "info"}}; }
};

TEST_F(PortwardLogBoundTest, UnknownFramesForTenSeconds)
{
    startReady();
    const char* seconds = std::getenv("PORTWARD_LOG_SECONDS");
    // Bytes ending in an ETX without STX go back as they came; the three frames are refused with ERR4.
    const std::string chunk = "zz\x03" + frame("@MNS;XYZ;1") + frame("@MN;1") + frame("@MNS;ZOM;;");
    // A controller writes the next chunk once the last one is answered: as fast as portward serves.
    const std::size_t before = service->log().size();
    ASSERT_TRUE(line->write(chunk));
    const std::size_t answered = line->read(2s).size();
    ASSERT_GT(answered, 0u);
    long sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 10);
    while (std::chrono::steady_clock::now() < end && sent < 1000000) {
        ASSERT_TRUE(line->write(chunk));
        ++sent;
        line->read(2s, answered);
    }
    EXPECT_TRUE(waitUntil([&] { return line->read(300ms).empty(); }, 30s));
    EXPECT_GT(sent, 100);
    EXPECT_TRUE(waitUntil([&] { return service->countInLog(" more times)") >= 3; }, 20s)) << service->log().substr(before, 6000);
    const std::size_t grown = service->log().size() - before;
    std::printf("%ld chunks of four unknown frames: log %zu bytes before, %zu bytes added\n%s", sent, before,
                grown, service->log().substr(before, 6000).c_str());
    EXPECT_LT(grown, 8u * 1024);
    for (const char* text : {"Unknown serial command : MNSXYZ", "Serial command error: ERR4", "Unknown command: zz\x03",
                             "Empty parameter detected: @MNS;ZOM;;"}) {
        // The first chunk's run ends while its answer is awaited, the flood's run once it stops.
        EXPECT_TRUE(service->waitForLog(std::string("]: ") + text)) << text;
        EXPECT_LE(service->countInLog(std::string("]: ") + text), 4) << text;
    }
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    EXPECT_FALSE(hub->nextMessage(100ms).has_value()) << "nothing reached the hub";
}

// A stop of portward under a flood of new texts at the device's level (a controller writing unique
// unknown frames "@MNG;Q<n>", fifty a write, each write once the one before is answered): by SIGTERM and by a restart by hand, the
// stopped service's log grows by a few KB from the signal to its end (it grew by MB: a line for each
// frame of its last second), as the control, the flood alone for as long, does. The next portward
// serves the line.
TEST_F(PortwardLogBoundTest, AStopUnderAFloodOfNewTextsAddsAFewKilobytes)
{
    enum class eSTOP { None, Sigterm, ByHand };
    const struct {
        const char* name;
        eSTOP stop;
    } kStops[] = {{"the flood alone", eSTOP::None}, {"SIGTERM", eSTOP::Sigterm}, {"a restart by hand", eSTOP::ByHand}};
    std::vector<std::pair<std::string, std::string>> env = serviceEnv;
    env.emplace_back("AM_PORTWARD_WAITS_MS", "1500,1500");
    startReady();
    for (const auto& c : kStops) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> going{true};
        std::atomic<long> frames{0};
        std::thread controller([&] {
            for (long n = 0; going;) {
                std::string chunk;
                for (int f = 0; f < 50; ++f) {
                    chunk += frame("@MNG;Q" + std::to_string(++n));
                }
                if (!line->write(chunk)) {
                    break;
                }
                frames += 50;
                // The next write once this one is answered (ERR4 each), as fast as portward serves.
                std::size_t answers = 0;
                for (int waited = 0; answers < 50 && waited < 50 && going; ++waited) {
                    const std::string got = line->read(10ms);
                    answers += static_cast<std::size_t>(std::count(got.begin(), got.end(), '\x03'));
                }
            }
        });
        ASSERT_TRUE(waitUntil([&] { return frames.load() > 2000; }, 10s));
        std::this_thread::sleep_for(1s);
        const std::size_t atSignal = service->log().size();
        const long framesAtSignal = frames.load();
        std::unique_ptr<ServiceProcess> next;
        if (c.stop == eSTOP::None) {
            std::this_thread::sleep_for(1050ms);
        } else {
            if (c.stop == eSTOP::Sigterm) {
                ASSERT_TRUE(service->child().signal(SIGTERM));
            } else {
                next = std::make_unique<ServiceProcess>(sandbox, PORTWARD, "portward", env);
                ASSERT_TRUE(next->start());
            }
            ASSERT_TRUE(service->child().waitForExit(5000ms));
        }
        const std::string added = service->log().substr(atSignal);
        const long framesMeanwhile = frames.load() - framesAtSignal;
        if (c.stop == eSTOP::Sigterm) {
            next = std::make_unique<ServiceProcess>(sandbox, PORTWARD, "portward", env);
            ASSERT_TRUE(next->start());
        }
        if (next) {
            // The next portward opens the port on the hub's announcement and reads what waits.
            service = std::move(next);
            hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
            ASSERT_TRUE(waitUntil([&] { return hub->poll().has_value(); })) << service->log();
            ASSERT_TRUE(hub->announceSettings("already").has_value());
        }
        going = false;
        controller.join();
        const am::testkit::stLOG_LINES_t lines = am::testkit::logLines(added);
        std::printf("%s: %ld frames written meanwhile; the log grew by %zu bytes in %ld lines, standing for %ld\n%s",
                    c.name, framesMeanwhile, added.size(), lines.written, lines.written + lines.counted,
                    added.substr(0, 3000).c_str());
        EXPECT_GT(framesMeanwhile, 500);
        EXPECT_LT(added.size(), 12u * 1024) << added.substr(0, 8000);
        line->drain();
        EXPECT_TRUE(line->waitForAnswer("@MNG;RES")) << service->log().substr(service->log().size() > 4000 ? service->log().size() - 4000 : 0);
    }
}

// The controller sending one frame after another as fast as portward answers, for
// PORTWARD_FLOOD_SECONDS (3), at the device's log level, in each state and with values outside their
// tables (a running number in each, so the texts differ): the log takes the first lines of the causes
// and counts the rest. The control is the same flood of valid values.
enum class eHUB_SIDE { Answers, Refuses, Absent };
struct stSERIAL_FLOOD_t {
    const char* name;
    std::size_t offset;  // a settings word of the state and its value
    int32_t value;
    const char* payload;  // "%d": base + the running number (modulo modulo, unless 0)
    int base;
    int modulo;
    eHUB_SIDE hub;
    const char* answer;   // each answer holds it
    const char* line;     // the flood's first line; none: nothing at info
};

const stSERIAL_FLOOD_t kSerialFloods[] = {
    {"ValidValues", kCameraOutput, 1, "@MNS;AVL;%d", 0, 10, eHUB_SIDE::Answers, ";OK", nullptr},
    {"MassStorage", kMassStorage, 1, "@MNS;FLK;50", 0, 0, eHUB_SIDE::Answers, ";ERR1", "]: MassStorage Now!"},
    {"CameraPictureNotTheOutput", kCameraOutput, 0, "@MNS;RES;AUTO", 0, 0, eHUB_SIDE::Answers, ";ERR1",
     "]: Camera output now"},
    {"InputNotTheCamera", kSwitchInput, 1, "@BTN;APT;DEF", 0, 0, eHUB_SIDE::Answers, ";ERR1",
     "]: It\u2019s only to change on Camera output"},
    {"RefusedByTheHub", kCameraOutput, 1, "@MNS;AVL;%d", 0, 10, eHUB_SIDE::Refuses, ";ERR", "refused in this state"},
    {"NoHub", kCameraOutput, 1, "@MNS;AVL;%d", 0, 10, eHUB_SIDE::Absent, ";ERR",
     "]: Too late to be served in its answer time: "},
    {"ContrastOutsideItsTable", kCameraOutput, 1, "@MNS;CTR;%d", 100, 0, eHUB_SIDE::Answers, ";ERR2",
     "]: Serial command error: ERR2"},
    {"InvalidDatetime", kCameraOutput, 1, "@MNS;TST;202413%d;000000", 10, 90, eHUB_SIDE::Answers, ";ERR2",
     "]: Invalid datetime"},
    {"ResolutionOutsideItsTable", kCameraOutput, 1, "@MNS;RES;R%d", 0, 0, eHUB_SIDE::Answers, ";ERR2",
     "]: Serial command error: ERR2"},
};

class PortwardRefusalLogBoundTest : public PortwardTest, public ::testing::WithParamInterface<stSERIAL_FLOOD_t> {
protected:
    PortwardRefusalLogBoundTest() { serviceEnv = {{"AM_CAMERA_LOG_LEVEL", "info"}}; }
};

TEST_P(PortwardRefusalLogBoundTest, FramesAsFastAsPortwardAnswersAddAFewKilobytes)
{
    const stSERIAL_FLOOD_t& flood = GetParam();
    word(flood.offset, flood.value);
    writeBlock();
    // With no hub a command's answer time passes within the flood.
    startReady("500,500");
    const std::size_t before = service->log().size();
    std::atomic<bool> going{true};
    std::thread hubSide([&] {
        std::optional<stIPCHEADER_t> next;
        while (going && flood.hub != eHUB_SIDE::Absent) {
            if (!next) {
                next = hub->nextMessage(100ms);
                continue;
            }
            next = flood.hub == eHUB_SIDE::Answers
                       ? hub->answerSuccess(*next)
                       : hub->answerError(*next, -1, "ClSvcException: the request is refused in this state (the region "
                                                     "choice, the standby or the USB video): services/system/state/"
                                                     "stateBase.cpp:120 judgeRequest");
            if (next && next->id == IPC_NOTHING_TO_SEND) {
                next.reset();
            }
        }
    });
    long sent = 0;
    long answered = 0;
    std::string received;
    const auto collect = [&](std::chrono::milliseconds wait) {
        received += line->read(wait, 1);
        for (std::size_t at = received.find(flood.answer); at != std::string::npos; at = received.find(flood.answer)) {
            ++answered;
            received.erase(0, at + std::strlen(flood.answer));
        }
    };
    const int seconds = std::getenv("PORTWARD_FLOOD_SECONDS") != nullptr ? std::atoi(std::getenv("PORTWARD_FLOOD_SECONDS")) : 3;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && sent < 100000) {
        std::string payload = flood.payload;
        const std::size_t mark = payload.find("%d");
        if (mark != std::string::npos) {
            payload.replace(mark, 2, std::to_string(flood.base + (flood.modulo > 0 ? sent % flood.modulo : sent)));
        }
        ASSERT_TRUE(line->writeFrame(payload));
        ++sent;
        // The next frame once this one is answered; with no hub as soon as fewer than twelve are
        // unanswered, as a controller that does not wait for the hub.
        if (flood.hub == eHUB_SIDE::Absent) {
            collect(1ms);
            for (int waited = 0; sent - answered >= 12 && waited < 30; ++waited) {
                collect(100ms);
            }
        } else {
            const long before = answered;
            for (int waited = 0; answered == before && waited < 30; ++waited) {
                collect(100ms);
            }
        }
    }
    EXPECT_TRUE(waitUntil([&] {
        const long before = answered;
        collect(300ms);
        return answered == before;
    }, 30s));
    going = false;
    hubSide.join();
    std::string added;
    EXPECT_TRUE(service->waitForLogStill(before, added));
    const am::testkit::stLOG_LINES_t lines = am::testkit::logLines(added);
    std::printf("%s: %ld frames, %ld answered as expected; log %zu bytes in %ld lines (%.1f KB per 10 s); a line "
                "each: %ld more lines, about %.1f KB per 10 s\n%s",
                flood.name, sent, answered, added.size(), lines.written, added.size() / 1024.0 * 10 / seconds,
                lines.counted,
                lines.counted * (lines.written > 0 ? static_cast<double>(added.size()) / lines.written : 0) / 1024.0 * 10 /
                    seconds,
                added.substr(0, 3000).c_str());
    ASSERT_TRUE(service->child().running());
    EXPECT_GT(answered, 10);
    EXPECT_GE(answered, sent * 9 / 10);
    if (flood.line != nullptr) {
        EXPECT_NE(added.find(flood.line), std::string::npos) << added.substr(0, 4000);
    }
    // The eight first lines of each site at once, then about a line each 10 s per site and text.
    EXPECT_LT(added.size(), (16 + 4 * static_cast<std::size_t>(seconds) / 10) * 1024) << added.substr(0, 8000);
    // The line still serves: a GET is answered.
    EXPECT_TRUE(line->waitForAnswer("@MNG;RES"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, PortwardRefusalLogBoundTest, ::testing::ValuesIn(kSerialFloods),
                         [](const ::testing::TestParamInfo<stSERIAL_FLOOD_t>& info) { return std::string(info.param.name); });

TEST_F(PortwardTest, StateRefusalsSendNothingToTheHub)
{
    struct Case {
        const char* name;
        std::size_t offset;
        int32_t value;
        std::string payload;
        std::string reply;
    };
    const Case cases[] = {
        {"resolution without camera output", kCameraOutput, 0, "@MNS;RES;AUTO", frame("@MNS;RES;ERR1")},
        {"aspect without camera output", kCameraOutput, 0, "@MNS;OIA;FULL", frame("@MNS;OIA;ERR1")},
        {"aperture on another input", kSwitchInput, 1, "@BTN;APT;DEF", frame("@BTN;APT;ERR1")},
        {"still capture while recording", kRecord, 1, "@BTN;STL", frame("@BTN;STL;ERR1")},
        {"mass storage refuses GET", kMassStorage, 1, "@MNG;RES", frame("@MNG;RES;ERR1")},
    };
    startReady();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        block.assign(kBlockSize, '\0');
        word(kCameraOutput, 1);
        word(c.offset, c.value);
        writeBlock();
        EXPECT_EQ(command(c.payload), c.reply);
    }
    EXPECT_FALSE(hub->nextMessage(300ms).has_value());
}

TEST_F(PortwardTest, QueueLimitsDuplicatesAndOrder)
{
    startReady("5000,5000");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto first = nextRequest();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, 214);
    // Ten different frames queue; the eleventh is refused.
    const char* volumes[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (const char* v : volumes) {
        ASSERT_TRUE(line->writeFrame(std::string("@MNS;AVL;") + v));
    }
    ASSERT_TRUE(line->writeFrame("@MNS;AVL;10"));
    EXPECT_EQ(line->readFrame(), frame("@MNS;AVL;ERR1"));
    // A GET is answered while the SET waits.
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    answerSuccess(*first);
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const auto request = nextRequest();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->id, 217);
        EXPECT_EQ(body(request)["audio volume"], i);
        EXPECT_EQ(body(request)["id"], requestId(i + 2));
        answerSuccess(*request);
        EXPECT_EQ(line->readFrame(), frame("@MNS;AVL;OK"));
    }
    // The same frame twice while one is in flight: the second is refused; with another between, both queue.
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto inFlight = nextRequest();
    ASSERT_TRUE(inFlight.has_value());
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;ERR1"));
    EXPECT_TRUE(service->waitForLog("Polling same request: "));
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    answerSuccess(*inFlight);
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    for (int expected : {2, 1, 2}) {
        const auto request = nextRequest();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(body(request)["flicker mode"], expected);
        answerSuccess(*request);
        EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    }
}

TEST_F(PortwardTest, AnswerCases)
{
    startReady("10000,1500");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    auto request = nextRequest();
    ASSERT_TRUE(request.has_value());
    json original = body(request);

    // Answers that do not match: nothing written, the request keeps waiting.
    struct Bad {
        const char* name;
        json answer;
        const char* log;
    };
    auto with = [&](const std::function<void(json&)>& change) {
        json b = original;
        b["dest"] = "serial";
        b["src"] = "system";
        b["flicker mode"] = "success";
        change(b);
        return b;
    };
    const Bad bad[] = {
        {"wrong id", with([](json& b) { b["id"] = 99; }), "RequestID not matched: 99"},
        {"no id", with([](json& b) { b.erase("id"); }), "Invalid RequestID: -1"},
        {"no port", with([](json& b) { b.erase("port"); }), "Invalid RequestID: -2"},
        {"other port", with([](json& b) { b["port"] = "ttyUSI2"; }), "Port not matched: ttyUSI2"},
        {"dest network", with([](json& b) { b["dest"] = "network"; }), "No Serial IPC Command!!!"},
        {"dest number", with([](json& b) { b["dest"] = 5; }), "dest is not string type!!!"},
        {"src other", with([](json& b) { b["src"] = "screen"; }), "No system IPC Command!!!"},
        {"value no string", with([](json& b) { b["flicker mode"] = 1; }), "Unknown Command"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        answerRaw(214, c.answer);
        EXPECT_TRUE(service->waitForLog(c.log)) << c.log;
        EXPECT_EQ(quiet(100ms), "");
    }
    // The right answer is still taken, in each of the code forms.
    struct Code {
        const char* name;
        std::function<void(json&)> change;
        std::string reply;
    };
    const Code codes[] = {
        {"success", [](json&) {}, frame("@MNS;FLK;OK")},
        {"error -4", [](json& b) { b["flicker mode"] = "error"; b["info"] = {{"value", -4}, {"detail", "x"}}; },
         frame("@MNS;FLK;ERR4")},
        {"error -2.7", [](json& b) { b["flicker mode"] = "error"; b["info"] = {{"value", -2.7}}; },
         frame("@MNS;FLK;ERR2")},
        {"error 9", [](json& b) { b["flicker mode"] = "error"; b["info"] = {{"value", 9}}; },
         frame("@MNS;FLK;ERR3")},
        {"error text value", [](json& b) { b["flicker mode"] = "error"; b["info"] = {{"value", "x"}, {"detail", "d"}}; },
         frame("@MNS;FLK;ERR3")},
        {"error without info", [](json& b) { b["flicker mode"] = "error"; }, frame("@MNS;FLK;ERR3")},
        {"failed word", [](json& b) { b["flicker mode"] = "failed"; b["info"] = {{"value", -1}}; },
         frame("@MNS;FLK;ERR1")},
    };
    bool firstRound = true;
    for (const auto& c : codes) {
        SCOPED_TRACE(c.name);
        if (!firstRound) {
            ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
            request = nextRequest();
            ASSERT_TRUE(request.has_value());
            original = body(request);
        }
        firstRound = false;
        answerRaw(214, with(c.change));
        EXPECT_EQ(line->readFrame(), c.reply);
    }
    EXPECT_TRUE(service->waitForLog("Unknown result value: 9"));
    EXPECT_TRUE(service->waitForLog("error detail: d"));
    EXPECT_TRUE(service->waitForLog("ireguler response of version value: failed"));
}

TEST_F(PortwardTest, QueriesAnswerTheirValues)
{
    startReady();
    ASSERT_TRUE(line->writeFrame("@ADG;BFA"));
    auto request = nextRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->id, 254);
    keep(hub->answerQuery(*request, {10, 20, 30, 40}));
    EXPECT_EQ(line->readFrame(), frame("@ADG;BFA;10;20"));
    ASSERT_TRUE(line->writeFrame("@ADG;FCS"));
    request = nextRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->id, 255);
    keep(hub->answerQuery(*request, {10, 20, 30}));  // three: "Unknown Command", no reply
    EXPECT_TRUE(service->waitForLog("Unknown Command"));
    EXPECT_EQ(quiet(200ms), "");
    keep(hub->answerQuery(*request, {10, 20, 30, 40}));
    EXPECT_EQ(line->readFrame(), frame("@ADG;FCS;10;20;30"));
    ASSERT_TRUE(line->writeFrame("@ADG;FCS"));
    request = nextRequest();
    ASSERT_TRUE(request.has_value());
    keep(hub->answerError(*request, -2, "x"));
    EXPECT_EQ(line->readFrame(), frame("@ADG;FCS;ERR3"));
}

// The answer time counts from a frame's arrival: a hub that got the request and exchanges on
// without answering it uses it up ("ERR3"); one that waited it out behind it is answered "ERR3"
// right behind it and never handed to the hub; the next one written goes on.
TEST_F(PortwardTest, AnswerTimeOutAnswersErr3AndStartsTheNext)
{
    startReady("1500,1500");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto first = nextRequest();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    EXPECT_EQ(frameWhilePolling(1000ms), "");
    EXPECT_EQ(frameWhilePolling(am::testkit::DEFAULT_TIMEOUT), frame("@MNS;FLK;ERR3"));
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;ERR3")) << "the one that waited behind it";
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    const auto next = nextRequest();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(body(next)["flicker mode"], 2);
    // The first request's late answer is dropped; the second's is taken.
    answerSuccess(*first);
    EXPECT_EQ(quiet(100ms), "");
    EXPECT_TRUE(service->waitForLog("RequestID not matched: " + std::to_string(requestId(1)) + "\n"));
    answerSuccess(*next);
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    EXPECT_EQ(quiet(1800ms), "") << "no late time-out for the finished request";
}

// A frame no hub can serve in its answer time any more is answered "ERR3" and never handed to the
// hub; one that waits behind a request in flight on its port is answered right after that one's
// reply, never before it (a controller reads the replies in order): a still queued behind a set
// the hub holds and does not answer, exchanging on (answer time 3 s: the still's start deadline 2 s
// after its arrival, the set's 3 s).
TEST_F(PortwardTest, AQueuedFrameNoHubCanServeInItsTimeIsAnsweredRightAfterTheOneInFlight)
{
    startReady("3000,3000");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto first = nextRequest();
    ASSERT_TRUE(first.has_value());
    const auto writtenAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(line->writeFrame("@BTN;STL"));
    EXPECT_EQ(frameWhilePolling(2500ms), "") << "answered ahead of the one in flight";
    EXPECT_EQ(frameWhilePolling(am::testkit::DEFAULT_TIMEOUT), frame("@MNS;FLK;ERR3")) << "the one in flight, at its 3 s";
    EXPECT_EQ(line->readFrame(200ms), frame("@BTN;STL;ERR3")) << "right after it";
    EXPECT_GE(std::chrono::steady_clock::now() - writtenAt, 2900ms);
    EXPECT_TRUE(service->waitForLog("Too late to be served in its answer time"));
    // Nothing more goes to the hub: its next poll gets nothing.
    const auto polled = hub->poll();
    ASSERT_TRUE(polled.has_value());
    EXPECT_EQ(polled->id, IPC_NOTHING_TO_SEND);
}

TEST_F(PortwardTest, RefusedQueuedRequestIsAnsweredAfterTheFinishedOne)
{
    startReady("5000,5000");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto first = nextRequest();
    ASSERT_TRUE(first.has_value());
    const int queued = service->countInLog("push command queue");
    ASSERT_TRUE(line->writeFrame("@MNS;RES;AUTO"));
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    ASSERT_TRUE(waitUntil([&] { return service->countInLog("push command queue") == queued + 2; })) << service->log();
    word(kCameraOutput, 0);
    writeBlock();
    // The start checks read the settings as the last command found them.
    ASSERT_TRUE(line->writeFrame("@MNG;RES"));
    EXPECT_EQ(line->readFrame(), frame("@MNG;RES;AUTO"));
    answerSuccess(*first);
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    EXPECT_EQ(line->readFrame(), frame("@MNS;RES;ERR1"));
    const auto next = nextRequest();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->id, 214);
}

TEST_F(PortwardTest, ASecondStartReplacesTheFirstSigtermEndsItAndATwinThatStaysKeepsItsPlace)
{
    start("", false);  // no serial line at all
    ASSERT_TRUE(hub->announceSettings("already").has_value());
    EXPECT_TRUE(service->waitForLog("Failed to open SerialPort: ttyUSI1"));
    EXPECT_TRUE(hub->poll().has_value()) << "polls are still answered";
    hub.reset();

    // The first ends on the second's SIGINT; the second takes its place.
    ServiceProcess second(sandbox, PORTWARD, "portward");
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(service->child().waitForExit(5000ms)) << "the first ends on SIGINT";
    EXPECT_EQ(service->child().exitStatus(), 1);
    FakeHub secondHub(kEndpoint, kPoll);
    ASSERT_TRUE(waitUntil([&] { return secondHub.poll().has_value(); })) << second.log();
    EXPECT_TRUE(second.child().running());
    EXPECT_EQ(std::stoi(sandbox.readFile("/run/portward.pid")), second.child().pid());
    EXPECT_EQ(second.countInLog("This process is already exist"), 0);

    // SIGTERM while the service loop runs: exit code 1 about 1 s later.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(second.child().signal(SIGTERM));
    ASSERT_TRUE(second.child().waitForExit(5000ms));
    EXPECT_EQ(second.child().exitStatus(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 900ms);

    // A live twin that ignores SIGINT holds the pid file: the new start gives up.
    TwinProcess holder(sandbox, "portward");
    ASSERT_TRUE(holder.start());
    ASSERT_TRUE(sandbox.writeFile("/run/portward.pid", std::to_string(holder.pid()) + "\n"));
    ServiceProcess third(sandbox, PORTWARD, "portward");
    ASSERT_TRUE(third.start());
    ASSERT_TRUE(third.child().waitForExit(10000ms));
    EXPECT_EQ(third.child().exitStatus(), 1);
    EXPECT_TRUE(third.waitForLog("This process is already exist"));
    EXPECT_TRUE(holder.running());
}

// However the service ends (stop signal, a twin's SIGINT, kill -9), the next one opens the same device and
// serves on it: the device's exclusive use ends with the process.
TEST_F(PortwardTest, ARestartedServiceOpensTheSamePortAfterEveryWayOut)
{
    startReady();
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    for (const int how : {SIGTERM, SIGKILL, SIGINT}) {
        SCOPED_TRACE(how);
        hub.reset();
        ASSERT_TRUE(service->child().signal(how));
        ASSERT_TRUE(service->child().waitForExit(5000ms));
        service = std::make_unique<ServiceProcess>(sandbox, PORTWARD, "portward",
                                                   std::vector<std::pair<std::string, std::string>>{
                                                       {"AM_PORTWARD_WAITS_MS", "1500,1500"}});
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(waitUntil([&] { return hub->poll().has_value(); })) << service->log();
        ASSERT_TRUE(hub->announceSettings("already").has_value());
        ASSERT_TRUE(portOpened()) << service->log();
        EXPECT_EQ(service->countInLog("Failed to open SerialPort: ttyUSI1"), 0) << service->log();
        EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    }
}

// While another holder has the device for its own, the service does not take it.
TEST_F(PortwardTest, ADeviceInUseIsNotTaken)
{
    line = std::make_unique<SerialLine>(sandbox);
    ASSERT_TRUE(line->ok()) << line->error();
    const int holder = ::open(sandbox.hostPath("/dev/ttyUSI1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    start("1500,1500", false);
    ASSERT_TRUE(hub->announceSettings("already").has_value());
    EXPECT_TRUE(service->waitForLog("Failed to open SerialPort: ttyUSI1")) << service->log();
    ::close(holder);
}

// The port's exclusive use leaves no lock file in the machine's lock folders (other tests' services may
// write theirs meanwhile: only a name of this sandbox's device counts).
TEST_F(PortwardTest, OpeningThePortWritesNoLockFile)
{
    const std::string root = sandbox.path().substr(sandbox.path().rfind('/') + 1);
    const auto lockFiles = [&root] {
        std::vector<std::string> found;
        for (const char* folder : {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                   "/tmp", "/var/tmp", "/var/lock/lockdev"}) {
            if (DIR* dir = opendir(folder)) {
                while (dirent* entry = readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name.rfind("LCK..", 0) == 0 && name.find(root) != std::string::npos) {
                        found.push_back(std::string(folder) + "/" + name);
                    }
                }
                closedir(dir);
            }
        }
        return found;
    };
    startReady();
    EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
    EXPECT_EQ(lockFiles(), std::vector<std::string>{});
}

TEST_F(PortwardTest, RepliesMeetSerialPortIsNullWithoutDevice)
{
    start("", false);
    ASSERT_TRUE(hub->announceSettings("already").has_value());
    ASSERT_TRUE(service->waitForLog("failed to open serialPort(W): NULL"));
    EXPECT_TRUE(service->waitForLog("Failed to open SerialPort: ttyUSI1"));
}

// A hub's announcement ends the still in flight only when another hub makes it: the same hub's
// again (after a missed heartbeat) keeps it and its verdict is the answer; a new hub's ends it with
// "ERR3" at once and serves the set behind it, as the LAN does.
TEST_F(PortwardTest, ANewHubEndsTheStillInFlightAndServesTheSetBehindItAtOnce)
{
    startReady("30000,30000");
    for (const bool newHub : {false, true}) {
        SCOPED_TRACE(newHub ? "a new hub" : "the same hub again");
        stillTakenWithASetBehind();
        if (!newHub) {
            keep(hub->announceSettings("already"));
            EXPECT_EQ(quiet(500ms), "") << "the same hub keeps its still";
            keep(hub->sendVerdict(20, "still capture", true));
            EXPECT_EQ(line->readFrame(), frame("@BTN;STL;OK"));
            const auto set = nextRequest();
            ASSERT_TRUE(set.has_value());
            answerSuccess(*set);
            EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
            continue;
        }
        const auto announcedAt = std::chrono::steady_clock::now();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        keep(hub->announceSettings("already"));
        EXPECT_EQ(line->readFrame(3000ms), frame("@BTN;STL;ERR3"));
        EXPECT_LT(std::chrono::steady_clock::now() - announcedAt, 2s);
        const auto set = nextRequest();
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(body(set)["flicker mode"], 1);
        answerSuccess(*set);
        EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
        EXPECT_TRUE(service->waitForLog("New announcement of the hub: the command in flight fails"));
    }
}

// A set whose answer time runs out while the hub that took it stands still (it asked again, then
// stopped) waits for that hub: its answer is what the hub did. One the hub never took is "ERR3" at
// its time (AnswerTimeOutAnswersErr3AndStartsTheNext).
TEST_F(PortwardTest, ASetTheHubTookWaitsForItsAnswerPastTheAnswerTime)
{
    startReady("1500,1500");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    const auto set = nextRequest();
    ASSERT_TRUE(set.has_value());
    keep(hub->poll());  // the hub has it
    EXPECT_EQ(quiet(2500ms), "") << "answered while its hub stands still";
    EXPECT_TRUE(service->waitForLog("Answer time up, the hub has it"));
    answerSuccess(*set);
    EXPECT_EQ(line->readFrame(), frame("@MNS;FLK;OK"));
    // A hub that exchanges and does not answer it uses up the time: "ERR3".
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
    ASSERT_TRUE(nextRequest().has_value());
    EXPECT_EQ(frameWhilePolling(5000ms), frame("@MNS;FLK;ERR3"));
}

// The service's stop, by its own SIGTERM or the SIGINT of a twin started by hand, while the hub has a
// still and a set waits behind it: what the hub took is its to answer. Its verdict 0.35 s after the
// signal (0.5 s inside the stop's answer bound) is passed on, then "ERR3" for the set behind it and for
// one written meanwhile, which no hub got. No verdict within the bound: nothing is said for the still
// (an "ERR3" would be credited to it), "ERR3" for the set behind it at the bound (the code before: no
// reply at all), and the service ends within 1.5 s, so the twin, which checks again 2 s after its
// SIGINT, takes over and serves.
TEST_F(PortwardTest, AStopSignalAnswersWhatNoHubTookAndLeavesTheStillToItsHub)
{
    const struct {
        const char* name;
        bool verdict;
        bool twin;
    } kCases[] = {
        {"the verdict 0.35 s after the signal", true, false},
        {"no verdict within the stop", false, false},
        {"no verdict, a twin started by hand", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        startReady("30000,30000");
        stillTakenWithASetBehind();
        std::unique_ptr<ServiceProcess> twin;
        const auto signalled = std::chrono::steady_clock::now();
        if (c.twin) {
            twin = std::make_unique<ServiceProcess>(sandbox, PORTWARD, "portward",
                                                    std::vector<std::pair<std::string, std::string>>{
                                                        {"AM_PORTWARD_WAITS_MS", "30000,30000"}});
            ASSERT_TRUE(twin->start()) << twin->child().error();
        } else {
            ASSERT_TRUE(service->child().signal(SIGTERM));
        }
        if (c.verdict) {
            std::this_thread::sleep_until(signalled + 100ms);
            ASSERT_TRUE(line->writeFrame("@MNS;FLK;60"));
            std::this_thread::sleep_until(signalled + 350ms);
            keep(hub->sendVerdict(20, "still capture", true));
            EXPECT_EQ(line->readFrame(3000ms), frame("@BTN;STL;OK"));
            EXPECT_EQ(line->readFrame(500ms), frame("@MNS;FLK;ERR3"));
            EXPECT_EQ(line->readFrame(500ms), frame("@MNS;FLK;ERR3"));
        } else {
            EXPECT_EQ(line->readFrame(3000ms), frame("@MNS;FLK;ERR3")) << service->log();
            EXPECT_GE(std::chrono::steady_clock::now() - signalled, 800ms) << "answered before the still's bound";
        }
        EXPECT_TRUE(waitUntil([&] { return !service->child().running(); }, 5s));
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_LT(ended - signalled, 1500ms);
        EXPECT_EQ(line->read(300ms), "") << "said after the end: " << service->log();
        if (!c.verdict) {
            EXPECT_TRUE(service->waitForLog("Stopping: the command in flight is with its hub")) << service->log();
        }
        if (c.twin) {
            service = std::move(twin);
            pending.reset();
            hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
            ASSERT_TRUE(waitUntil([&] { return hub->poll().has_value(); })) << service->log();
            ASSERT_TRUE(hub->announceSettings("already").has_value());
            ASSERT_TRUE(portOpened()) << service->log();
            EXPECT_EQ(command("@MNG;RES"), frame("@MNG;RES;AUTO"));
            EXPECT_EQ(service->countInLog("This process is already exist"), 0);
        }
        hub.reset();
        pending.reset();
        service.reset();
        line.reset();  // its socat takes the port's name with it: before the next case's
    }
}

// The full durations, each waited out once: the answer's 30 s from the hand-over, the verdict's
// 30 s of the hub's exchange time (the hub polling as it does, both times).
TEST_F(PortwardTest, SlowAnswerTimeOut)
{
    startReady("");
    ASSERT_TRUE(line->writeFrame("@MNS;FLK;50"));
    ASSERT_TRUE(nextRequest().has_value());
    EXPECT_EQ(frameWhilePolling(29000ms), "");
    EXPECT_EQ(frameWhilePolling(10000ms), frame("@MNS;FLK;ERR3")) << "generous for two busy cores";
}

TEST_F(PortwardTest, SlowVerdictTimeOut)
{
    startReady("");
    ASSERT_TRUE(line->writeFrame("@BTN;REC;ON"));
    const auto request = nextRequest();
    ASSERT_TRUE(request.has_value());
    answerSuccess(*request);
    EXPECT_EQ(frameWhilePolling(29000ms), "");
    EXPECT_EQ(frameWhilePolling(10000ms), frame("@BTN;REC;ERR3")) << "generous for two busy cores";
}

}  // namespace
