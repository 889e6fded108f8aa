// The external input and the cable-change resolution switch end to end: the real kelvane and rtossim, the
// sandbox's GPIO tree, and fake serial, screen, event, network and stream services (the event service's
// peer in place of noticeward).
#include "am_testkit.h"
#include "front_panel.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::ScriptedServicePeer;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using nlohmann::json;

// The hub's messages to a fake service with the given ids, as "id text", oldest first.
std::vector<std::string> messages(ScriptedServicePeer& peer, int low, int high)
{
    std::vector<std::string> out;
    for (const auto& entry : peer.receivedMessages()) {
        if (entry.record.id >= low && entry.record.id <= high) {
            // A mismatch between the record's length field and its text fails the test here but
            // does not stop it. Callers poll through this function, so one bad record can be
            // reported many times.
            EXPECT_EQ(entry.record.length, static_cast<int>(recordText(entry.record).size()));
            out.push_back(std::to_string(entry.record.id) + " " + recordText(entry.record));
        }
    }
    return out;
}

std::vector<std::string> answers(ScriptedServicePeer& peer)
{
    // The expected texts below show the split: 15 to 18 go to the network service for resolution,
    // still capture, record and switch input, and 19 to 22 go to the serial service in the same
    // order.
    return messages(peer, 15, 22);
}

std::string lan(int id, const char* key, const char* word)
{
    // The id here is the request's own number inside the JSON, apart from the record id given to
    // makeServiceRecord. The object's keys are dumped in alphabetical order, whatever order they
    // are listed in.
    return json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", id}, {key, word}}.dump();
}

// Compared character for character with the output of messages(): the record id, a space, then the
// JSON with its keys sorted. A change of spacing or key order in the hub's text fails the tests.
const std::string kSwitchOk = R"(18 {"dest": "network", "src": "system", "switch input": {"status": "ok"}})";
const std::string kResolutionOk = R"(15 {"dest": "network", "resolution": {"status": "ok"}, "src": "system"})";
const std::string kSerialSwitchOk = R"(22 {"dest": "serial", "src": "system", "switch input": {"status": "ok"}})";

// Runs one hub against five scripted peers and a simulated RTOS. Tests count answers from the one
// the start leaves behind, so startHub() has to come before any request is queued.
class KelvaneInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        rtos = std::make_unique<am::testkit::RtosSim>();
        // In port order, which the accessors below index by position: 2002 is serial, 2003 screen,
        // 2004 event, 2005 network, 2006 stream. Reordering the list would silently swap the
        // peers.
        for (const char* endpoint : {"tcp://127.0.0.1:2002", "tcp://127.0.0.1:2003", "tcp://127.0.0.1:2004",
                                     "tcp://127.0.0.1:2005", "tcp://127.0.0.1:2006"}) {
            peers.push_back(std::make_unique<ScriptedServicePeer>(endpoint));
        }
    }

    // The factory camera settings with the given resolution word, then the hub until the live camera
    // has answered "switch input" on entry.
    void startHub(const std::string& resolution = "auto")
    {
        // The settings have to be in place before the process starts; the resolution word decides
        // whether a cable change sets the camera up again or leaves it alone.
        json camera = json::parse(sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
        camera["camera"]["resolution"] = resolution;
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", camera.dump(4)));
        hub = std::make_unique<ServiceProcess>(sandbox, KELVANE, "kelvane");
        ASSERT_TRUE(hub->start()) << hub->child().error();
        // This first answer is the baseline: the tests expect the next network answer to be number
        // 2. A failed ASSERT returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 1; }, 20s)) << hub->log();
    }

    void TearDown() override
    {
        // The pointer is still null when a test ended before startHub() created the process.
        if (hub != nullptr && hub->child().running()) {
            hub->child().stop(SIGKILL);
        }
    }

    ScriptedServicePeer& serial() { return *peers[0]; }
    ScriptedServicePeer& screen() { return *peers[1]; }
    ScriptedServicePeer& event() { return *peers[2]; }
    ScriptedServicePeer& network() { return *peers[3]; }

    // Remembers how many GPIO writes exist by now, so that sourceLines() reports only later ones,
    // in the order they were made.
    void markLines() { gpioMark = am::testkit::gpioValueWrites().size(); }

    // The picture-source lines (450, 451, 452, 464, 465) written since the mark.
    std::vector<std::string> sourceLines()
    {
        const std::vector<std::string> writes = am::testkit::gpioValueWrites();
        std::vector<std::string> lines;
        for (std::size_t i = gpioMark; i < writes.size(); ++i) {
            // Each write reads "port value"; stoi stops at the space, so "451 1" gives 451.
            const int port = std::stoi(writes[i]);
            if (port == 450 || port == 451 || port == 452 || port == 464 || port == 465) {
                lines.push_back(writes[i]);
            }
        }
        return lines;
    }

    // The camera-link commands since the index, as "0xMAIN/0xSUB p0", with their RTOS time.
    std::vector<std::pair<std::string, uint64_t>> frames(uint64_t since)
    {
        // Main and sub are printed as unpadded upper-case hex and the first parameter as decimal,
        // for example "0x20100/0x100 2". The defaults stand in for a field the log entry lacks.
        std::vector<std::pair<std::string, uint64_t>> out;
        for (const auto& entry : rtos->log(since, 1)) {
            char text[64];
            const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
            std::snprintf(text, sizeof text, "0x%X/0x%X %u", entry.value("main", 0u), entry.value("sub", 0u), params.at(0));
            out.emplace_back(text, entry.value("time_ms", uint64_t{0}));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the hub goes before the peers, the RTOS and the
    // sandbox it was started in.
    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::vector<std::unique_ptr<ScriptedServicePeer>> peers;
    std::unique_ptr<ServiceProcess> hub;
    std::size_t gpioMark = 0;
};

TEST_F(KelvaneInputTest, TheExternalInputDrivesItsLinesAnswersOnceRefusesCaptureAndRecordingAndGoesBackToTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(startHub());
    markLines();
    network().queue(makeServiceRecord(312, lan(1, "switch input", "ext_input")));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 2; }, 10s)) << hub->log();
    EXPECT_EQ(sourceLines(), (std::vector<std::string>{"451 1", "452 0", "450 0", "464 0", "465 0"}));
    // The serial peer has its own connection, so the network peer's answer does not mean the
    // serial one has arrived.
    ASSERT_TRUE(waitUntil([&] { return answers(serial()).size() >= 2; }, 10s)) << hub->log();
    // Comparing the whole list shows that the switch was answered once: the first entry is from
    // the start, the second from this request.
    EXPECT_EQ(answers(network()), (std::vector<std::string>{kSwitchOk, kSwitchOk}));
    EXPECT_EQ(answers(serial()), (std::vector<std::string>{kSerialSwitchOk, kSerialSwitchOk}));

    // Counted before the refused capture, to show below that it sends the screen neither message 5
    // nor 6. The refused recording does send a 6.
    const std::size_t screenNotices = messages(screen(), 5, 6).size();
    network().queue(makeServiceRecord(303, lan(2, "still capture", "action")));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 3 && answers(serial()).size() >= 3; }, 10s))
        << hub->log();
    EXPECT_EQ(answers(network()).back(),
              R"(16 {"dest": "network", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})");
    EXPECT_EQ(answers(serial()).back(),
              R"(20 {"dest": "serial", "src": "system", "still capture": {"detail": "busy", "result": -1, "status": "ng"}})");
    EXPECT_EQ(messages(screen(), 5, 6).size(), screenNotices);

    network().queue(makeServiceRecord(302, lan(3, "record", "action")));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 4 && answers(serial()).size() >= 4; }, 10s))
        << hub->log();
    EXPECT_EQ(messages(screen(), 6, 6).back(),
              R"(6 {"dest": "screen", "src": "system", "video": {"result": "", "status": "ng"}})");
    EXPECT_EQ(answers(network()).back(),
              R"(17 {"dest": "network", "record": {"detail": "busy", "result": -1, "status": "ng"}, "src": "system"})");
    EXPECT_EQ(answers(serial()).back(),
              R"(21 {"dest": "serial", "record": {"detail": "busy", "result": -1, "status": "ng"}, "src": "system"})");

    // A new mark keeps the five writes of the switch to the external input out of the next
    // comparison.
    markLines();
    network().queue(makeServiceRecord(312, lan(4, "switch input", "camera")));
    // The fifth answer: start, external input, capture, record, and now the way back.
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 5; }, 10s)) << hub->log();
    EXPECT_EQ(messages(screen(), 5, 5).back(), R"(5 {"dest": "screen", "screen": "camera live", "src": "system"})");
    EXPECT_EQ(sourceLines(), (std::vector<std::string>{"464 1", "465 1", "452 1", "451 0", "450 0"}));
    EXPECT_EQ(answers(network()).back(), kSwitchOk);
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneInputTest, AnHdmiMonitorOnTheAutoSettingSetsTheCameraUpForItsCodeAfterASecondAndReportsOk)
{
    ASSERT_NO_FATAL_FAILURE(startHub());
    const uint64_t since = rtos->logNext();
    const std::size_t before = answers(network()).size();
    // RTOS time of the last command before the cable event, or 0 if none was logged. It is on the
    // same clock as the times compared below.
    const uint64_t start = frames(0).empty() ? 0 : frames(0).back().second;
    event().queue(makeServiceRecord(
        403, R"({"dest": "system", "src": "event", "hdmi": {"connection": {"connect": {"resolution": "4k30fps"}}}})"));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= before + 2; }, 15s)) << hub->log();
    EXPECT_EQ(answers(network())[before], kResolutionOk);
    EXPECT_EQ(answers(network())[before + 1], kSwitchOk) << "back in the live camera";
    // The count taken from the network peer serves as index here too, because the serial peer gets
    // a matching answer for each one.
    ASSERT_TRUE(waitUntil([&] { return answers(serial()).size() >= before + 2; }, 10s)) << hub->log();
    EXPECT_EQ(answers(serial())[before], R"(19 {"dest": "serial", "resolution": {"status": "ok"}, "src": "system"})");

    // The switch's commands; the keep-alive, which the watchdog also sends, is looked for on its own.
    const std::vector<std::string> kinds = {"0x80040100/0x200 ", "0x20100/0x100 ", "0x10F00/", "0x10400/", "0xE0E00/",
                                            "0x10C00/0x300 "};
    std::vector<std::string> sent;
    uint64_t firstMode = 0;
    bool aliveInSetup = false;
    for (const auto& [frame, time] : frames(since)) {
        if (frame.rfind("0xE0900/0x200 ", 0) == 0) {
            // True once a keep-alive arrives while the last kept command is the display size, that
            // is, before the next setup command.
            aliveInSetup = aliveInSetup || (!sent.empty() && sent.back() == "0x10F00/0x100 0");
            continue;
        }
        bool kept = false;
        for (const auto& kind : kinds) {
            // A prefix ending in a space fixes both main and sub; one ending in a slash accepts
            // any sub of that main.
            kept = kept || frame.rfind(kind, 0) == 0;
        }
        if (!kept) {
            continue;
        }
        // The sequence holds this command twice, second and last; the zero check keeps the time of
        // the earlier one.
        if (firstMode == 0 && frame == "0x20100/0x100 2") {
            firstMode = time;
        }
        sent.push_back(frame);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"0x80040100/0x200 0", "0x20100/0x100 2", "0x20100/0x100 1",
                                              "0x10F00/0x100 0", "0x10400/0x300 0", "0xE0E00/0x300 0",
                                              "0x10C00/0x300 0", "0x20100/0x100 2"}));
    EXPECT_TRUE(aliveInSetup) << "the keep-alive after the display size";
    // With the last earlier command at 5000 ms, the mode may come at 6000 ms or later. If it was
    // never sent, firstMode stays 0 and this fails too.
    EXPECT_GE(firstMode, start + 1000) << "the cable change waits a second before the camera's mode";
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneInputTest, AFixedResolutionSettingMeetsTheCableChangeWithoutACameraCommandAndReportsOk)
{
    ASSERT_NO_FATAL_FAILURE(startHub("fhd"));
    const uint64_t since = rtos->logNext();
    const std::size_t before = answers(network()).size();
    event().queue(makeServiceRecord(
        403, R"({"dest": "system", "src": "event", "hdmi": {"connection": {"connect": {"resolution": "4k30fps"}}}})"));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= before + 2; }, 15s)) << hub->log();
    // The change is reported ok here as with the auto setting, although no setup command goes to
    // the camera.
    EXPECT_EQ(answers(network())[before], kResolutionOk);
    EXPECT_TRUE(hub->waitForLog("manual resolution")) << hub->log();
    for (const auto& [frame, time] : frames(since)) {
        // Any main other than these two fails, whatever its sub or parameter, so a new command
        // sent on this path shows up here.
        EXPECT_TRUE(frame.rfind("0xE0900/", 0) == 0 || frame.rfind("0x10200/", 0) == 0)
            << frame << ": only the watchdog and the camera's audio output";
    }
}

}  // namespace
