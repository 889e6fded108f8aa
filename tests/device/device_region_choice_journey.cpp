// Journey 9, what a new device does with requests and the power key while it asks for the region, and
// with keys in standby: refused at once and never carried out, powered off as from the live picture,
// the keys inert until the camera is back.
#include "journey.h"

#include "picture_compare.h"
#include "serial_line.h"

#include <QImage>

#include <linux/input-event-codes.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

constexpr const char* kSdFolder = "/run/sd/DCIM/100_ZUVO";

class RegionChoiceJourney : public DeviceTest {
protected:
    ::testing::AssertionResult startNew()
    {
        am::testkit::Device::Options first;
        first.firstStart = true;
        return device.start(first);
    }
    bool standby(uint64_t since) { return reachedStandby(device, since); }
    ::testing::AssertionResult keysHandled() { return keysHandledInStandby(device); }
    int recordState() { return device.block(offsetof(stAllSettingValue_t, iRecordState)).value_or(-1); }
};

// Every set and action of the line and the LAN meets the choice as a refusal within a second, gets and
// status are answered; after the choice nothing of it is carried out: no movie, no still, the
// region's factory contrast and flicker.
TEST_F(RegionChoiceJourney, RequestsInTheChoiceAreRefusedAtOnceAndNeverCarriedOut)
{
    ASSERT_TRUE(startNew());
    auto& sandbox = device.sandbox();
    const auto before = folderFiles(sandbox, kSdFolder);

    const struct {
        const char* ask;
        const char* answer;
    } lineCases[] = {
        {"@BTN;REC;ON", "@BTN;REC;ERR1"},
        {"@BTN;STL", "@BTN;STL;ERR1"},
        {"@MNS;CTR;3", "@MNS;CTR;ERR1"},
        // Power on does nothing and is answered so.
        {"@BTN;PWR;ON", "@BTN;PWR;OK"},
    };
    for (const auto& c : lineCases) {
        EXPECT_EQ(device.serialAsk(c.ask, kAtOnce), SerialLine::frame(c.answer)) << c.ask << "\n" << device.log("kelvane");
    }
    const struct {
        const char* request;
        const char* word;
    } lanCases[] = {
        {R"({"flicker mode": "50hz"})", "flicker mode"},
        {R"({"still capture": "action"})", "still capture"},
        // No arrows of the choice: refused as every other action.
        {R"({"record": "start"})", "record"},
        {R"({"rotation": "action"})", "rotation"},
    };
    for (const auto& c : lanCases) {
        EXPECT_EQ(device.lanText(c.request, kAtOnce), lanBusy(c.word)) << c.request << "\n" << device.log("kelvane");
    }
    // The host name is lanward's own: carried out during the choice too.
    EXPECT_EQ(device.lanText(R"({"hostname": "desk-camera"})"), lanOk("hostname"));
    EXPECT_EQ(device.lanText(R"({"hostname": "get"})"), R"({"hostname": "desk-camera"})");
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 0})");
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));

    // North America: Enter for the question, Enter on OK.
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");

    // One still asked for after the choice makes one picture: none was left over from it; no movie.
    EXPECT_EQ(device.serialAsk("@BTN;STL", 10s), SerialLine::frame("@BTN;STL;OK")) << device.log("portward");
    const auto pictures = added(before, folderFiles(sandbox, kSdFolder));
    ASSERT_EQ(pictures.size(), 1u) << device.log("kelvane");
    EXPECT_NE(pictures.begin()->find(".JPG"), std::string::npos) << *pictures.begin();
    EXPECT_EQ(recordState(), 0);
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;5"));
    EXPECT_EQ(device.lanText(R"({"flicker mode": "get"})"), R"({"flicker mode": "60hz"})");
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/camera.json"),
              sandbox.readFile("/usr/share/factorysettings/factorysetting_us.json"));
}

// The line flooded in the choice with 33 words (sets and actions, one frame after the other as fast as
// they are refused) for 20 s: the refusals' lines are runs in portward, its one source flooding across
// all its sites, so after their first window of 10 s its log grows by a few KB per 10 s at the device's
// level, and the hub's too (the line's handlers are one site there); the control, the 5 s before the
// flood (twice); and the line still answers.
TEST_F(RegionChoiceJourney, TheLineFloodedWithThirtyThreeWordsInTheChoiceAddsAFewKilobytesPer10s)
{
    ASSERT_TRUE(startNew());
    const char* const kWords[] = {
        "@BTN;REC;ON", "@BTN;STL",    "@BTN;FRZ;ON",  "@BTN;ROT;TGL", "@BTN;LSW;ON",  "@BTN;APT;DEF", "@BTN;ATF",
        "@BTN;SIN;CAM", "@MNS;RES;HD", "@MNS;FLK;50", "@MNS;NDF;ON",  "@MNS;USB;UVC", "@MNS;ASW;1",   "@MNS;AVL;5",
        "@MNS;OVL;3",  "@MNS;MQL;1",  "@MNS;VCM;1",   "@MNS;RMD;1",   "@MNS;LTM;1",   "@MNS;BLT;1",   "@MNS;POT;1",
        "@MNS;LAG;1",  "@MNS;FSV;1",  "@MNS;IRA;ON",  "@MNS;FCM;1",   "@MNS;AFM;1",   "@MNS;EZM;ON",  "@MNS;WBL;1",
        "@MNS;IMD;1",  "@MNS;COC;5",  "@MNS;CTR;3",   "@MNS;APO;ON",  "@MNS;WOL;ON"};
    const char* const kPrograms[] = {"portward", "kelvane"};
    // The lines at the device's level (info) and above the programs wrote since the sizes given.
    const auto sizes = [&] {
        std::vector<std::size_t> at;
        for (const char* program : kPrograms) {
            at.push_back(device.log(program).size());
        }
        return at;
    };
    const auto logged = [&](const std::vector<std::size_t>& from, std::string* text = nullptr, std::size_t program = 0) {
        std::size_t bytes = 0;
        for (std::size_t p = 0; p < from.size(); ++p) {
            const std::string added = device.log(kPrograms[p]).substr(from[p]);
            bytes += p == program ? infoBytes(added) : 0;
            if (text != nullptr) {
                std::istringstream lines(added);
                for (std::string each; std::getline(lines, each);) {
                    if (each.find("][ DEBUG][") == std::string::npos) {
                        *text += std::string(kPrograms[p]) + ": " + each.substr(0, 300) + "\n";
                    }
                }
            }
        }
        return bytes;
    };
    const std::vector<std::size_t> idleFrom = sizes();
    std::this_thread::sleep_for(5s);
    const std::size_t idle = 2 * logged(idleFrom);
    auto& line = device.serial();
    line.drain();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::size_t> windowFrom;
    long frames = 0;
    long answered = 0;
    while (std::chrono::steady_clock::now() < start + 20s) {
        if (windowFrom.empty() && std::chrono::steady_clock::now() >= start + 10s) {
            windowFrom = sizes();
        }
        ASSERT_TRUE(line.writeFrame(kWords[frames % 33]));
        ++frames;
        answered += line.readFrame(2s).empty() ? 0 : 1;
    }
    std::string text;
    const std::size_t window = logged(windowFrom, &text);
    const std::size_t hubWindow = logged(windowFrom, nullptr, 1);
    std::printf("%ld frames, %ld answered; at info portward's log grew by %zu bytes in 10 s before the flood, by "
                "%zu bytes in its second 10 s (the hub's by %zu):\n%s",
                frames, answered, idle, window, hubWindow, text.substr(0, 12000).c_str());
    EXPECT_GT(frames, 150);
    EXPECT_GE(answered, frames - 1);
    EXPECT_LT(window, 4u * 1024 + idle) << text.substr(0, 12000);
    // The hub's lines of the line's refusals too: one place for all the line's words.
    EXPECT_LT(hubWindow, 4u * 1024) << text.substr(0, 12000);
    line.drain();
    EXPECT_EQ(device.serialAsk("@MNS;CTR;3", kAtOnce), SerialLine::frame("@MNS;CTR;ERR1"));
}

// Power held in the choice: the closing screen, standby, the keys inert, no region applied and nothing
// written; the next start asks for the region again.
TEST_F(RegionChoiceJourney, PowerHeldInTheChoicePowersOffAndTheNextStartAsksAgain)
{
    ASSERT_TRUE(startNew());
    auto& sandbox = device.sandbox();
    const QImage region = am::testkit::settledScreenshot(device.display());

    const uint64_t since = device.rtos().logNext();
    ASSERT_TRUE(device.key(KEY_B, am::testkit::kKeyHeld));
    EXPECT_TRUE(device.waitForLog("panelward", sceneLine("QML_SCENE_END"), 10s)) << device.log("panelward");
    EXPECT_TRUE(standby(since)) << device.log("kelvane");
    const auto regionGone = [&] {
        return !am::testkit::picturesAlike(am::testkit::settledScreenshot(device.display()), region);
    };
    EXPECT_TRUE(waitUntil(regionGone, 10s)) << "the region choice is still on the screen";

    // The choice's arrows and Enter reach neither the screen nor the hub's region.
    const int posted = device.countInLog("panelward", "QmlApp_");
    for (uint16_t code : {KEY_A, KEY_D, KEY_D}) {
        ASSERT_TRUE(device.key(code));
    }
    ASSERT_TRUE(keysHandled());
    EXPECT_EQ(device.countInLog("panelward", "QmlApp_"), posted) << device.log("panelward");
    EXPECT_EQ(device.countInLog("kelvane", "copy destination file"), 0);
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_TRUE(device.running(program.name)) << program.name;
    }

    device.stop();
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json")) << "written at the stop";
    am::testkit::Device::Options again;
    again.region = "";
    again.firstStart = true;
    ASSERT_TRUE(device.start(again));
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateBeforeDestination\n"), 2);
}

// After a power-off from the live picture Down starts no recording; only the power key is heard.
TEST_F(RegionChoiceJourney, DownInStandbyStartsNoRecording)
{
    ASSERT_TRUE(device.start());
    const auto before = folderFiles(device.sandbox(), kSdFolder);
    const uint64_t since = device.rtos().logNext();
    ASSERT_TRUE(device.key(KEY_B, am::testkit::kKeyHeld));
    ASSERT_TRUE(standby(since)) << device.log("kelvane");

    ASSERT_TRUE(device.key(KEY_A));
    ASSERT_TRUE(keysHandled());
    EXPECT_EQ(recordState(), 0);
    EXPECT_EQ(folderFiles(device.sandbox(), kSdFolder), before);
    EXPECT_TRUE(camlinkFrames(device.rtos(), since, kChangeMode, 0x100).back().at(0) == 15u) << "still in standby";
}

}  // namespace
