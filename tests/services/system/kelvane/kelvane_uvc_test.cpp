// USB-video streaming end to end: the real kelvane and rtossim, the sandbox's GPIO tree and fake serial,
// screen, event, network and stream services; the stream service's 601 starts and ends the stream.
#include "am_testkit.h"
#include "front_panel.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::ScriptedServicePeer;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using nlohmann::json;

// Gives the received messages whose id lies between low and high, both included, in the order the
// peer holds them. Each becomes its id, a space and the record's text, so one string comparison
// checks the id, the key order and the spacing together.
std::vector<std::string> messages(ScriptedServicePeer& peer, int low, int high)
{
    std::vector<std::string> out;
    for (const auto& entry : peer.receivedMessages()) {
        if (entry.record.id >= low && entry.record.id <= high) {
            out.push_back(std::to_string(entry.record.id) + " " + recordText(entry.record));
        }
    }
    return out;
}

// Ids 15 to 22 cover the hub's replies on both links: the tests meet 15 to 18 at the network peer,
// 20 and 21 at the serial peer. Screen messages 5 and 6 fall outside the range and are read
// through messages instead.
std::vector<std::string> answers(ScriptedServicePeer& peer)
{
    return messages(peer, 15, 22);
}

// A LAN request as the network service passes it on. The caller picks the key, so one helper
// builds actions, recording orders and input switches: lan(2, "record", "stop") adds "id": 2 and
// "record": "stop" to the fixed fields.
std::string lan(int id, const char* key, const char* word)
{
    return json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", id}, {key, word}}.dump();
}

std::string uvc(const json& status)
{
    return json{{"dest", "system"}, {"src", "stream"}, {"uvc", status}}.dump();
}

const std::string kStreamOn = uvc({{"status", "streamon"},
                                   {"streamon", {{"format", "mjpeg"}, {"speed", "high"}, {"resolution", "fhd"}, {"framerate", 30}}}});
// Compared as whole text, so the leading id 5, the sorted keys and the space after each colon and
// comma all count.
const std::string kTabletOn = R"(5 {"dest": "screen", "screen": "tablet menu on for uvc", "src": "system"})";
const std::string kTabletOff = R"(5 {"dest": "screen", "screen": "tablet menu off for uvc", "src": "system"})";

// The preparation's commands (the keep-alive, which the watchdog also sends, and the audio output left out).
const std::vector<std::string> kFhdPreparation = {
    "0x10D00/0x500 2 40", "0x20100/0x100 1 0",  "0x10F00/0x100 2 0",  "0x10C00/0x300 1 0",  "0x10D00/0x100 0 0",
    "0x10D00/0x100 1 0",  "0x10D00/0x100 2 0",  "0x10D00/0x100 3 0",  "0x10D00/0x100 2 1",  "0x10D00/0x200 2 2",
    "0x10D00/0x300 2 1",  "0x20100/0x100 2 0",  "0x20100/0x100 8 0"};

// Each test gets its own simulated RTOS, service peers and hub process. Tests queue records at a
// peer and then watch four separate outlets: messages back to the peers, RTOS commands, GPIO
// writes and the shared block camera.conf. Nothing orders these outlets against each other, so
// each is waited for on its own, and a log position or message count is taken before the record is
// queued.
class KelvaneUvcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        rtos = std::make_unique<am::testkit::RtosSim>();
        // The order fixes the indexes the accessors below use: 2002 is serial, 2003 screen, 2005
        // network and 2006 stream. Index 2, port 2004, has a peer but no accessor, so removing it
        // would shift network and stream.
        for (const char* endpoint : {"tcp://127.0.0.1:2002", "tcp://127.0.0.1:2003", "tcp://127.0.0.1:2004",
                                     "tcp://127.0.0.1:2005", "tcp://127.0.0.1:2006"}) {
            peers.push_back(std::make_unique<ScriptedServicePeer>(endpoint));
        }
        // The factory settings must be in place as the current ones before the hub starts. Parsing
        // them first also makes malformed JSON stop the test here.
        json camera = json::parse(sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", camera.dump(4)));
        hub = std::make_unique<ServiceProcess>(sandbox, KELVANE, "kelvane");
        ASSERT_TRUE(hub->start()) << hub->child().error();
        // The first answer at the network peer shows that the hub is up and connected. Without
        // this wait a test could count its answers too early and take a start-up message for a
        // reply.
        ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 1; }, 20s)) << hub->log();
    }

    void TearDown() override
    {
        // This also runs after a SetUp that stopped early, when hub may still be null or its
        // process not running.
        if (hub != nullptr && hub->child().running()) {
            hub->child().stop(SIGKILL);
        }
    }

    ScriptedServicePeer& serial() { return *peers[0]; }
    ScriptedServicePeer& screen() { return *peers[1]; }
    ScriptedServicePeer& network() { return *peers[3]; }
    ScriptedServicePeer& stream() { return *peers[4]; }

    // Reads four bytes of the shared block in the machine's own byte order. A block that is
    // missing or too short gives -1, so offset 248 needs at least 252 bytes to yield a real value.
    int32_t word(std::size_t offset)
    {
        const std::string bytes = sandbox.readFile("/run/shm/camera.conf");
        int32_t value = -1;
        if (bytes.size() >= offset + sizeof value) {
            std::memcpy(&value, bytes.data() + offset, sizeof value);
        }
        return value;
    }

    // As another process writes the block: through the mapped file.
    void setWord(std::size_t offset, int32_t value)
    {
        // Opening for both input and output keeps the existing contents and fails if the file is
        // missing; output alone would truncate the block under the hub. The flush makes the new
        // word visible before the helper returns.
        std::fstream block(sandbox.hostPath("/run/shm/camera.conf"), std::ios::in | std::ios::out | std::ios::binary);
        block.seekp(static_cast<std::streamoff>(offset));
        ASSERT_TRUE(block.write(reinterpret_cast<const char*>(&value), sizeof value).flush());
    }

    // The commands of the kinds a preparation and a stream end send, as "0xMAIN/0xSUB p0 p1".
    std::vector<std::string> frames(uint64_t since)
    {
        std::vector<std::string> out;
        // since is a position taken earlier from logNext, so commands from before the step under
        // test stay out.
        for (const auto& entry : rtos->log(since, 1)) {
            const uint32_t main = entry.value("main", 0u);
            const uint32_t sub = entry.value("sub", 0u);
            // Four main codes pass whatever their sub code, but 0x10C00 passes only with sub
            // 0x300. Other traffic is dropped, so it can neither break an exact list comparison
            // nor hide the last command from framesEndWith.
            if (main != 0x10D00 && main != 0x20100 && main != 0x10F00 && !(main == 0x10C00 && sub == 0x300) &&
                main != 0xE0100) {
                continue;
            }
            char text[64];
            const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
            std::snprintf(text, sizeof text, "0x%X/0x%X %u %u", main, sub, params.at(0), params.at(1));
            out.emplace_back(text);
        }
        return out;
    }

    // True only while the newest command that passes the filter is the given one, and false when
    // there is none yet. It therefore suits waiting for the final command of a sequence, not for
    // one in its middle.
    bool framesEndWith(uint64_t since, const std::string& last)
    {
        const auto sent = frames(since);
        return !sent.empty() && sent.back() == last;
    }

    // The GPIO log only grows for the test's purposes, so its present length serves as the start
    // for sourceLines. Call this before queueing the record whose writes are to be checked.
    void markLines() { gpioMark = am::testkit::gpioValueWrites().size(); }

    std::vector<std::string> sourceLines()
    {
        const std::vector<std::string> writes = am::testkit::gpioValueWrites();
        std::vector<std::string> lines;
        for (std::size_t i = gpioMark; i < writes.size(); ++i) {
            // A write reads "port value", and stoi stops at the space: "452 1" gives 452. Only the
            // five ports of the input selection are kept, in the order written.
            const int port = std::stoi(writes[i]);
            if (port == 450 || port == 451 || port == 452 || port == 464 || port == 465) {
                lines.push_back(writes[i]);
            }
        }
        return lines;
    }

    // 601 streamon fhd from the live camera, until the preparation has left the camera in mode 8.
    void startStream()
    {
        // Both marks come before the record is queued; taken later, they could miss the first
        // commands or port writes.
        const uint64_t since = rtos->logNext();
        markLines();
        stream().queue(makeServiceRecord(601, kStreamOn));
        // A failed ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return framesEndWith(since, "0x20100/0x100 8 0"); }, 15s)) << hub->log();
        EXPECT_EQ(frames(since), kFhdPreparation);
        // Port writes are logged apart from the RTOS commands, so the end of the preparation does
        // not prove that they are all there yet.
        ASSERT_TRUE(waitUntil([&] { return sourceLines().size() >= 3; }, 5s)) << hub->log();
        EXPECT_EQ(sourceLines(), (std::vector<std::string>{"452 1", "451 0", "450 0"}));
        // The word at 248 is 1 while the hub streams and goes back to 0 when the stream ends; the
        // other tests use it for that too.
        EXPECT_EQ(word(248), 1);
    }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::vector<std::unique_ptr<ScriptedServicePeer>> peers;
    std::unique_ptr<ServiceProcess> hub;
    std::size_t gpioMark = 0;
};

TEST_F(KelvaneUvcTest, AStreamStartPreparesTheStreamRefusesACaptureAndEndsAfterTheLeaveSequence)
{
    ASSERT_NO_FATAL_FAILURE(startStream());
    // Seven neighbouring words describe the stream. The one at 272 follows the resolution: 4 for
    // fhd here, 7 for vga in the next test.
    for (const auto& [offset, value] : std::vector<std::pair<std::size_t, int32_t>>{
             {264, 2}, {268, 0}, {272, 4}, {276, 1}, {280, 1}, {284, 2}, {288, 1}}) {
        EXPECT_EQ(word(offset), value) << offset;
    }

    std::size_t before = answers(network()).size();
    std::size_t serialBefore = answers(serial()).size();
    network().queue(makeServiceRecord(303, lan(1, "still capture", "action")));
    // One LAN request is answered on two links, so both counts must grow before either last answer
    // is read.
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() > before && answers(serial()).size() > serialBefore; }, 10s))
        << hub->log();
    EXPECT_EQ(messages(screen(), 6, 6).back(), R"(6 {"dest": "screen", "src": "system", "still": {"result": "", "status": "ng"}})");
    EXPECT_EQ(answers(network()).back(),
              R"(16 {"dest": "network", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})");
    EXPECT_EQ(answers(serial()).back(),
              R"(20 {"dest": "serial", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})");

    // Stopping a recording is answered ok even while streaming, unlike the capture, which is
    // refused as busy.
    before = answers(network()).size();
    serialBefore = answers(serial()).size();
    network().queue(makeServiceRecord(302, lan(2, "record", "stop")));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() > before && answers(serial()).size() > serialBefore; }, 10s))
        << hub->log();
    EXPECT_EQ(answers(network()).back(), R"(17 {"dest": "network", "record": {"status": "ok"}, "src": "system"})");
    EXPECT_EQ(answers(serial()).back(), R"(21 {"dest": "serial", "record": {"status": "ok"}, "src": "system"})");

    // Each input switch is answered ok once the new input streams.
    const struct {
        int id;
        const char* input;
        // The writes expected for the switch, in order. Of ports 451 and 452 the external input
        // sets 451 and the camera 452, while 464 and 465 go to 0 for the external input and back
        // to 1 for the camera.
        std::vector<std::string> lines;
    } kSwitches[] = {
        {3, "ext_input", {"464 0", "465 0", "451 1", "452 0", "450 0"}},
        {4, "camera", {"464 1", "465 1", "452 1", "451 0", "450 0"}},
    };
    // The order matters: the stream starts on the camera, so the external input comes first and
    // the second switch leads back to the camera.
    for (const auto& one : kSwitches) {
        SCOPED_TRACE(one.input);
        markLines();
        before = answers(network()).size();
        network().queue(makeServiceRecord(312, lan(one.id, "switch input", one.input)));
        // Five writes and a new answer are both needed, as either may arrive first.
        ASSERT_TRUE(waitUntil([&] { return sourceLines().size() >= 5 && answers(network()).size() > before; }, 10s))
            << hub->log();
        EXPECT_EQ(sourceLines(), one.lines);
        EXPECT_EQ(answers(network()).back(), R"(18 {"dest": "network", "src": "system", "switch input": {"status": "ok"}})");
    }

    // The stream ends without a restart: mode 2 and the digital zoom, then after 12 ticks the resolution
    // decision, whose switch ends in the live camera ("switch input" on its entry).
    const uint64_t since = rtos->logNext();
    before = answers(network()).size();
    stream().queue(makeServiceRecord(601, uvc({{"status", "streamoff"}})));
    // Two answers are awaited, the resolution reply and the one from entering the live camera.
    // Index before then addresses the first of them.
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= before + 2; }, 20s)) << hub->log();
    const auto sent = frames(since);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "0x20100/0x100 2 0");
    // rfind with start 0 can match only at the beginning, so this is a prefix test that leaves the
    // zoom parameters open.
    EXPECT_EQ(sent[1].rfind("0xE0100/0x500 ", 0), 0u) << sent[1];
    EXPECT_EQ(answers(network())[before], R"(15 {"dest": "network", "resolution": {"status": "ok"}, "src": "system"})");
    EXPECT_EQ(word(248), 0);
    EXPECT_TRUE(hub->child().running());
}

// The same stop and start pair is sent with two outcomes: equal words leave the running stream
// alone, while vga in place of fhd brings a whole new preparation.
TEST_F(KelvaneUvcTest, AStopAndRestartWithTheSameWordsIsIgnoredAndWithAnotherResolutionPreparesAgain)
{
    ASSERT_NO_FATAL_FAILURE(startStream());
    // The pair reaches the hub on two polls, and the watch holds a lone stop for one tick only: on a
    // busy machine the start can come a tick late, and the stream is rightly prepared again. Then the
    // pair is sent again to the new streaming state.
    const auto ignored = [&] { return hub->countInLog("Change UVC resolution ignored") > 0; };
    for (int attempt = 0; attempt < 5 && !ignored(); ++attempt) {
        // Counted before the pair is sent, so only a fresh entry into the state ends the wait. The
        // newline in the pattern keeps out longer names that begin the same way. If a late start
        // raises the count from 1 to 2, the loop tries again, five times at most.
        const int streaming = hub->countInLog("]: ClStateUvc\n");
        stream().queue(makeServiceRecord(601, uvc({{"status", "streamoff"}})));
        stream().queue(makeServiceRecord(601, kStreamOn));
        ASSERT_TRUE(waitUntil([&] { return ignored() || hub->countInLog("]: ClStateUvc\n") > streaming; }, 10s))
            << hub->log();
    }
    ASSERT_TRUE(ignored()) << hub->log();

    // The start of the ignored pair is the judge's once the watch is over; the next stop meets it.
    std::this_thread::sleep_for(1500ms);
    // Taken after the pause, so commands from the attempts above cannot satisfy the checks below.
    const uint64_t since = rtos->logNext();
    stream().queue(makeServiceRecord(601, uvc({{"status", "streamoff"}})));
    stream().queue(makeServiceRecord(
        601, uvc({{"status", "streamon"},
                  {"streamon", {{"format", "mjpeg"}, {"speed", "high"}, {"resolution", "vga"}, {"framerate", 30}}}})));
    ASSERT_TRUE(waitUntil([&] { return framesEndWith(since, "0x20100/0x100 8 0"); }, 15s)) << hub->log();
    const auto sent = frames(since);
    // Searched for anywhere in the list, because commands of the stream's stop may stand before
    // the new preparation.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "0xE0100/0x500 3 0"), sent.end()) << "the vga preparation";
    EXPECT_NE(std::find(sent.begin(), sent.end(), "0x10F00/0x100 6 0"), sent.end()) << "display size 6";
    EXPECT_EQ(word(272), 7);
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneUvcTest, ADisconnectionWithATabletEndsTheStreamWithTheTabletMenuOffFirst)
{
    // The word at 344 must be set before the stream starts, since the start is what sends the
    // tablet menu message to the screen.
    setWord(344, 1);
    ASSERT_NO_FATAL_FAILURE(startStream());
    ASSERT_TRUE(waitUntil([&] { return !messages(screen(), 5, 5).empty() && messages(screen(), 5, 5).back() == kTabletOn; }, 5s))
        << hub->log();
    const uint64_t since = rtos->logNext();
    const std::size_t before = messages(screen(), 5, 5).size();
    stream().queue(makeServiceRecord(601, uvc({{"status", "disconnected"}})));
    ASSERT_TRUE(waitUntil([&] { return messages(screen(), 5, 5).size() > before; }, 10s)) << hub->log();
    // before is the count from ahead of the disconnection, so this index is the first screen
    // message 5 that came after it, even if more have followed.
    EXPECT_EQ(messages(screen(), 5, 5)[before], kTabletOff);
    ASSERT_TRUE(waitUntil([&] { return word(248) == 0; }, 10s)) << "the resolution decision follows";
    // Read only once the word at 248 is 0, when the leave sequence is in the log. Its first
    // command must again be mode 2, as with an ordinary stream off.
    const auto sent = frames(since);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "0x20100/0x100 2 0");
    EXPECT_TRUE(hub->child().running());
}

}  // namespace
