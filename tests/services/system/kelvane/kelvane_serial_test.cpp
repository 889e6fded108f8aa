// RS-232 requests through the real hub: the serial service's peer asks, kelvane answers on the request's id,
// with rtossim as the camera, the stand-in commands as the device's shell and the screen, event, network
// and stream peers beside it.
#include "kelvane_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace kelvanetest;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::stRECEIVED_RECORD_t;
using Clock = std::chrono::steady_clock;

constexpr int kSwitchInputNotify = 22;
constexpr int kScreenStatusNotify = 6;
constexpr int kUsbFormat = 228;
constexpr int kRotationAngle = 230;
constexpr int kReboot = 247;

const std::vector<std::string> kFormatCalls = {"umount /run/usb", "mkfs.vfat -c -F 32 /dev/sda1",
                                               "mount -t vfat -o nosuid,nodev /dev/sda1 /run/usb"};
const std::string kFormatNotice = R"({"dest": "screen", "src": "system", "usb format": {"status": "ok"}})";

std::string usbFormat(int id, const std::string& word)
{
    return json{{"dest", "system"}, {"src", "serial"}, {"port", "p"}, {"id", id}, {"usb format", word}}.dump();
}

class KelvaneSerialTest : public KelvaneTest {
protected:
    // The hub in the live camera, which tells the serial service its input on entry.
    ServiceProcess& startInTheLiveCamera()
    {
        startPeers();
        ServiceProcess& hub = startHub();
        EXPECT_TRUE(waitUntil([&] { return !peer("serial").receivedWithId(kSwitchInputNotify).empty(); }, 20s))
            << hub.log();
        return hub;
    }

    // Queues the request and gives the hub's next record of that id to the serial service.
    stRECEIVED_RECORD_t answerTo(ServiceProcess& hub, int id, const std::string& body)
    {
        ScriptedServicePeer& serial = peer("serial");
        const size_t before = serial.receivedWithId(id).size();
        serial.queue(makeServiceRecord(id, body));
        EXPECT_TRUE(waitUntil([&] { return serial.receivedWithId(id).size() > before; }, 15s)) << hub.log();
        const auto answers = serial.receivedWithId(id);
        return answers.size() > before ? answers[before] : stRECEIVED_RECORD_t{};
    }

    // The screen's USB-format notices so far.
    std::vector<stRECEIVED_RECORD_t> formatNotices()
    {
        std::vector<stRECEIVED_RECORD_t> found;
        for (const auto& record : peer("screen").receivedWithId(kScreenStatusNotify)) {
            if (recordText(record.record).find("usb format") != std::string::npos) {
                found.push_back(record);
            }
        }
        return found;
    }

    // Waits until the screen has been polled a few times after the point, so that a notice queued
    // before it has had its way to the peer.
    void letTheScreenBePolledAfter(Clock::time_point point)
    {
        ScriptedServicePeer& screen = peer("screen");
        EXPECT_TRUE(waitUntil([&] {
            const auto polls = screen.receivedWithId(0x10004);
            return std::count_if(polls.begin(), polls.end(), [&](const auto& poll) { return poll.at > point; }) >= 3;
        }, 5s));
    }

    std::string savedAngle()
    {
        const json saved = json::parse(sandbox.readFile("/usr/share/setting/camera.json"), nullptr, false);
        return saved.is_object() ? saved["camera"].value("rotation angle", std::string()) : std::string();
    }

    void installCameraJsonWithAngle90()
    {
        std::string camera = sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json");
        const std::string angle = R"("rotation angle": "180")";
        ASSERT_NE(camera.find(angle), std::string::npos);
        camera.replace(camera.find(angle), angle.size(), R"("rotation angle": "90")");
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", camera));
    }

    // A USB memory at "/dev/sda1", mounted on "/run/usb".
    void plugUsbMemory()
    {
        ASSERT_TRUE(sandbox.writeFile("/dev/sda1", ""));
        ASSERT_TRUE(sandbox.writeFile("/proc/mounts",
                                      sandbox.readFile("/proc/mounts") + "/dev/sda1 /run/usb vfat rw 0 0\n"));
    }
};

// The failure answer to usbFormat(id, ...): six members, the detail naming the handler and ending in the code
// and the message.
void expectUsbFormatFailure(const stIPCHEADER_t& answer, int id, const std::string& message)
{
    const std::string text = recordText(answer);
    EXPECT_EQ(answer.length, static_cast<int>(text.size()));
    const json reply = json::parse(text, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << text;
    EXPECT_EQ(reply.size(), 6u) << text;
    EXPECT_EQ(reply.value("dest", ""), "serial");
    EXPECT_EQ(reply.value("src", ""), "system");
    EXPECT_EQ(reply.value("port", ""), "p");
    EXPECT_EQ(reply.value("id", 0), id);
    EXPECT_EQ(reply.value("usb format", ""), "error");
    EXPECT_EQ(reply["info"].value("value", 0), -1);
    const std::string detail = reply["info"].value("detail", "");
    const std::string tail = "[-1] " + message;
    EXPECT_TRUE(detail.size() >= tail.size() && detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0)
        << detail;
    EXPECT_NE(detail.find(":ON_IPC_SERIAL_USBFORMAT_ACTION("), std::string::npos) << detail;
}

// The serial service's answer to a poll runs the handler, which answers on the request's id at the next
// exchange; an unusable request gets nothing and the next one is served. The rotation angle reaches
// camera.json after the debounced save.
TEST_F(KelvaneSerialTest, SerialRequestsAreAnsweredOnTheirIdAndTheSettingIsSavedAfterTheDelay)
{
    installCameraJsonWithAngle90();
    ServiceProcess& hub = startInTheLiveCamera();
    ScriptedServicePeer& serial = peer("serial");
    const uint64_t since = rtos->logNext();

    serial.queue(makeServiceRecord(238, R"({"dest": "system", "src": "serial", "contr)"));
    serial.queue(makeServiceRecord(238, R"({"dest": "network", "src": "serial", "port": "p", "id": 2, "contrast": 3})"));
    serial.queue(makeServiceRecord(230, R"({"dest": "system", "src": "serial", "port": "p", "id": 3, "rotation angle": 1})"));
    ASSERT_TRUE(waitUntil([&] { return !serial.receivedWithId(230).empty(); }, 10s)) << hub.log();
    const auto answeredAt = Clock::now();
    const stIPCHEADER_t answer = serial.receivedWithId(230)[0].record;
    const std::string expected = R"({"dest": "serial", "id": 3, "port": "p", "rotation angle": "success", "src": "system"})";
    EXPECT_EQ(recordText(answer), expected);
    EXPECT_EQ(answer.length, 86);
    EXPECT_EQ(answer.result, 0);
    EXPECT_TRUE(serial.receivedWithId(238).empty()) << "the cut text and the request for the network got no answer";

    serial.queue(makeServiceRecord(205, R"({"dest": "system", "src": "serial", "port": "p", "id": 4, "zoom": {"tele": 3}})"));
    ASSERT_TRUE(waitUntil([&] { return !serial.receivedWithId(205).empty(); }, 10s)) << hub.log();
    EXPECT_EQ(recordText(serial.receivedWithId(205)[0].record),
              R"({"dest": "serial", "id": 4, "port": "p", "src": "system", "zoom": "success"})");
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    for (const auto& entry : rtos->log(since, 1)) {
        const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
        if (entry.value("main", 0u) == 0xE0100u) {
            commands.emplace_back(entry.value("sub", 0u), params.empty() ? 0u : params[0]);
        }
    }
    EXPECT_EQ(commands, (std::vector<std::pair<uint32_t, uint32_t>>{{0x200u, 3u}})) << "zoom tele at speed 3, nothing else";

    ASSERT_TRUE(waitUntil([&] { return savedAngle() == "180"; }, 6s)) << hub.log();
    EXPECT_GE(Clock::now() - answeredAt, 1500ms) << "saved after the debounce";
    EXPECT_TRUE(hub.child().running());
}

// The USB format, one request after the other: a format is answered, then shown on the screen; a format
// that fails or is killed, another word and a missing medium give the failure and no notice.
struct stUSB_FORMAT_CASE_t {
    const char* title;
    std::function<void(am::testkit::SandboxRoot&)> prepare;
    const char* word;
    const char* failure;  // the failure's message; null: success
    std::vector<std::string> calls;
};

TEST_F(KelvaneSerialTest, AUsbFormatIsAnsweredThenShownOnTheScreenAndAFailedOneShowsNothing)
{
    const auto nothing = [](am::testkit::SandboxRoot&) {};
    const stUSB_FORMAT_CASE_t cases[] = {
        {"a format", nothing, "action", nullptr, kFormatCalls},
        {"a failing format", [](am::testkit::SandboxRoot& s) { s.plantFailure("mkfs.vfat"); }, "action", "format",
         kFormatCalls},
        {"a format killed by a signal", [](am::testkit::SandboxRoot& s) { s.plantSignal("mkfs.vfat"); }, "action",
         "format", kFormatCalls},
        {"another word", nothing, "Action", R"(Invalid parameter "usb format": Action)", {}},
        {"no medium", [](am::testkit::SandboxRoot& s) { s.remove("/dev/sda1"); }, "action", "format", {}},
    };
    installCameraJson();
    ServiceProcess& hub = startInTheLiveCamera();
    plugUsbMemory();

    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        c.prepare(sandbox);
        sandbox.clearCommandLog();
        const size_t noticesBefore = formatNotices().size();
        const stRECEIVED_RECORD_t answer = answerTo(hub, kUsbFormat, usbFormat(++id, c.word));
        sandbox.clearPlants("mkfs.vfat");
        EXPECT_EQ(sandbox.commandLog(), c.calls);
        if (c.failure == nullptr) {
            const std::string expected = R"({"dest": "serial", "id": )" + std::to_string(id) +
                                         R"(, "port": "p", "src": "system", "usb format": "success"})";
            EXPECT_EQ(recordText(answer.record), expected);
            ASSERT_TRUE(waitUntil([&] { return formatNotices().size() > noticesBefore; }, 5s)) << hub.log();
            const stIPCHEADER_t notice = formatNotices()[noticesBefore].record;
            EXPECT_EQ(recordText(notice), kFormatNotice);
            EXPECT_EQ(notice.length, static_cast<int>(kFormatNotice.size()));
            EXPECT_EQ(notice.result, 0);
        } else {
            expectUsbFormatFailure(answer.record, id, c.failure);
            letTheScreenBePolledAfter(answer.at);
        }
        EXPECT_EQ(formatNotices().size(), noticesBefore + (c.failure == nullptr ? 1 : 0));
    }
    EXPECT_TRUE(hub.child().running());
}

// While the format command hangs, the serial thread waits for it and the hub's other services are still
// polled about every 100 ms; the screen's notice follows the format's end. (The answer and the notice
// travel with the next exchanges of two polling threads, so either may reach its peer first.)
TEST_F(KelvaneSerialTest, WhileTheFormatHangsTheOtherServicesAreStillPolled)
{
    constexpr auto kHang = 2500ms;
    installCameraJson();
    ServiceProcess& hub = startInTheLiveCamera();
    plugUsbMemory();
    sandbox.clearCommandLog();
    sandbox.plantDelay("mkfs.vfat", kHang);
    const auto asked = Clock::now();
    peer("serial").queue(makeServiceRecord(kUsbFormat, usbFormat(1, "action")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto calls = sandbox.commandLog();
            return std::find(calls.begin(), calls.end(), kFormatCalls[1]) != calls.end();
        },
        10s, 10ms))
        << hub.log();
    const auto hangFrom = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return !peer("serial").receivedWithId(kUsbFormat).empty(); }, 10s)) << hub.log();
    const stRECEIVED_RECORD_t answer = peer("serial").receivedWithId(kUsbFormat)[0];
    EXPECT_EQ(recordText(answer.record),
              R"({"dest": "serial", "id": 1, "port": "p", "src": "system", "usb format": "success"})");
    const auto hangTo = answer.at;
    ASSERT_GE(hangTo - hangFrom, 2s) << "the format hung";

    for (const auto& service : kServices) {
        SCOPED_TRACE(service.word);
        std::vector<Clock::time_point> times = {hangFrom};
        for (const auto& poll : peer(service.word).receivedWithId(service.pollId)) {
            if (poll.at > hangFrom && poll.at < hangTo) {
                times.push_back(poll.at);
            }
        }
        if (std::string(service.word) == "serial") {
            EXPECT_EQ(times.size(), 1u) << "the serial thread waits for the format";
            continue;
        }
        times.push_back(hangTo);
        Clock::duration widest{};
        for (size_t i = 1; i < times.size(); ++i) {
            widest = std::max(widest, times[i] - times[i - 1]);
        }
        // Ten polls a second went on: a thread held by the format would show a gap of the whole hang;
        // half of it is the generous bound for two busy cores (unloaded the widest is about 100 ms).
        EXPECT_LT(widest, (hangTo - hangFrom) / 2) << std::chrono::duration_cast<std::chrono::milliseconds>(widest).count() << " ms";
        EXPECT_GE(times.size() - 2, static_cast<size_t>((hangTo - hangFrom) / 100ms * 6 / 10));
    }
    ASSERT_TRUE(waitUntil([&] { return formatNotices().size() == 1; }, 5s)) << hub.log();
    EXPECT_GE(formatNotices()[0].at - asked, kHang) << "no notice before the format has ended";
    EXPECT_EQ(sandbox.commandLog(), kFormatCalls);
}

// A setting changed 500 ms before the reboot request is in camera.json before the reset reaches the camera,
// not only after the save's delay.
TEST_F(KelvaneSerialTest, ARebootWritesTheLastChangeBeforeTheResetReachesTheCamera)
{
    installCameraJsonWithAngle90();
    ServiceProcess& hub = startInTheLiveCamera();
    const stRECEIVED_RECORD_t changed = answerTo(
        hub, kRotationAngle, R"({"dest": "system", "src": "serial", "port": "p", "id": 1, "rotation angle": 1})");
    EXPECT_EQ(recordText(changed.record),
              R"({"dest": "serial", "id": 1, "port": "p", "rotation angle": "success", "src": "system"})");
    std::this_thread::sleep_until(changed.at + 500ms);
    ASSERT_EQ(savedAngle(), "90") << "the change waits in the save's delay";

    const uint64_t since = rtos->logNext();
    peer("serial").queue(
        makeServiceRecord(kReboot, R"({"dest": "system", "src": "serial", "port": "p", "id": 2, "reboot": "action"})"));
    json reset;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& entry : rtos->log(since, 1)) {
                if (entry.value("main", 0u) == 0xE0900u && entry.value("sub", 0u) == 0x100u) {
                    reset = entry;
                    return true;
                }
            }
            return false;
        },
        5s, 10ms))
        << hub.log();
    // Read at once, long before the save's delay would have ended.
    EXPECT_EQ(savedAngle(), "180");
    EXPECT_LT(Clock::now() - changed.at, 1800ms);
    struct stat written {};
    ASSERT_EQ(stat(sandbox.hostPath("/usr/share/setting/camera.json").c_str(), &written), 0);
    const int64_t writtenMs = static_cast<int64_t>(written.st_mtim.tv_sec) * 1000 + written.st_mtim.tv_nsec / 1000000;
    EXPECT_LE(writtenMs, reset.value("wall_ms", int64_t{0})) << "written before the reset arrived";

    ASSERT_TRUE(waitUntil([&] { return !peer("serial").receivedWithId(kReboot).empty(); }, 10s)) << hub.log();
    EXPECT_EQ(recordText(peer("serial").receivedWithId(kReboot)[0].record),
              R"({"dest": "serial", "id": 2, "port": "p", "reboot": "success", "src": "system"})");
    EXPECT_TRUE(hub.child().running());
}

}  // namespace
