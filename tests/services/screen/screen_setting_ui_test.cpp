// The real panelward on an Xvfb display of the test's own, in a private network with the hub's end on 2003, started once without camera settings: the region choice, then every setting screen walked by the hub's keys, the format, memory and product information screens.
#include "am_json.h"
#include "hubMessageIds.h"
#include "picture_compare.h"
#include "screen_test_support.h"
#include "xvfb_display.h"

#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::XvfbDisplay;
using screen_test::kEndpoint;
using screen_test::kPoll;

std::string references() { return SandboxRoot::sourceDir() + "/tests/services/screen/references"; }

// A body as the hub writes it.
std::string hubBody(const std::string& member, const std::string& jsonValue)
{
    return am::json::dump({{"dest", "screen"}, {"src", "system"}, {member, am::json::parse(jsonValue)}});
}

// One panelward for the program: the cases run in order on it.
struct stDevice_t {
    XvfbDisplay display;
    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
    stAllSettingValue_t block{};
    std::vector<stIPCHEADER_t> carried;  // messages the replies to the test's requests carried

    void writeBlock()
    {
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", bytes));
    }
    void start()
    {
        ASSERT_TRUE(display.start());
        sandbox.remove("/usr/share/setting/camera.json");
        ASSERT_TRUE(sandbox.exists("/usr/share/misc/resource_screen_j.rcc")) << "picture packs not installed";
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/profile.json",
                                      R"({"model name": "", "create day": "20240315"})"));
        std::string first;
        std::string second;
        for (int line = 1; line <= 10; ++line) {
            first += "A licence line " + std::to_string(line) + "\n";
        }
        for (int line = 1; line <= 45; ++line) {
            second += "b licence line " + std::to_string(line) + "\n";
        }
        ASSERT_TRUE(sandbox.writeFile("/usr/share/misc/license/b_second.txt", second));
        ASSERT_TRUE(sandbox.writeFile("/usr/share/misc/license/A_first.txt", first));
        block.iLanguageState = 1;     // J
        block.iMenuDisplayState = 0;  // as every start of the hub leaves it
        block.iCameraOutputState = 1;
        block.iFlickerState = 1;  // 50Hz
        block.iNdFilter = 3;      // OFF
        writeBlock();
        service = std::make_unique<ServiceProcess>(sandbox, PANELWARD, "panelward",
                                                   std::vector<std::pair<std::string, std::string>>{
                                                       {"DISPLAY", display.display()},
                                                       {"QT_QPA_PLATFORM", "xcb"},
                                                       {"QT_QUICK_BACKEND", "software"}});
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    bool waitForScreen(const std::string& screen, int count, std::chrono::milliseconds timeout = 20s)
    {
        return am::testkit::waitUntil([&] { return service->countInLog("screen name :" + screen) >= count; },
                                      timeout);
    }
    int screens(const std::string& screen) { return service->countInLog("screen name :" + screen); }
    // The screen reported one more time than now, after the action.
    template <typename F>
    bool next(const std::string& screen, F&& action)
    {
        const int before = screens(screen);
        action();
        return waitForScreen(screen, before + 1);
    }

    // A hub message; its reply carries the oldest queued message, if any, kept for nextOf.
    bool request(int id, const std::string& body)
    {
        auto reply = hub->request(id, body);
        if (reply && reply->id != IPC_NOTHING_TO_SEND) {
            carried.push_back(*reply);
        }
        return reply.has_value();
    }

    // Keys as the hub sends them (message 25), each one taken by the window before the next.
    void keys(std::initializer_list<const char*> words)
    {
        for (const char* word : words) {
            const std::string logged = std::string("QmlApp_") + (std::strcmp(word, "enter") == 0 ? "Enter" : word);
            const int before = service->countInLog(logged);
            ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY,
                                hubBody("operation key notify", std::string("\"") + word + "\"")));
            ASSERT_TRUE(am::testkit::waitUntil([&] { return service->countInLog(logged) > before; })) << word;
            std::this_thread::sleep_for(30ms);  // the posted key reaches its item
        }
    }
    // The hub turns the on-screen menu's display off and on again in the settings block.
    void menuShownAgain()
    {
        for (int shown : {0, 1}) {
            block.iMenuDisplayState = shown;
            writeBlock();
            std::this_thread::sleep_for(200ms);
        }
    }
    void menuKey() { ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_REQ, hubBody("screen", "\"main menu\""))); }

    std::optional<stIPCHEADER_t> nextOf(int id, std::chrono::milliseconds timeout = 5s)
    {
        while (!carried.empty()) {
            const stIPCHEADER_t first = carried.front();
            carried.erase(carried.begin());
            if (first.id == id) {
                return first;
            }
        }
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto message = hub->nextMessage(
                std::max<std::chrono::milliseconds>(1ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             end - std::chrono::steady_clock::now())));
            if (message && message->id == id) {
                return message;
            }
        }
        return std::nullopt;
    }
    // Everything the hub's polls carry away now.
    std::vector<stIPCHEADER_t> drain()
    {
        std::this_thread::sleep_for(100ms);
        std::vector<stIPCHEADER_t> all = std::move(carried);
        carried.clear();
        for (const auto& record : am::testkit::drainQueue(kEndpoint, kPoll, 1)) {
            all.push_back(record);
        }
        return all;
    }

    QImage settled() { return am::testkit::settledScreenshot(display); }

    // The cases walk one device, each beginning where the one before ended; a case run alone (or after
    // one that failed) first takes the short way there. 1: the region chosen, the menu shown; 2: then
    // German, on the top menu.
    int stage = 0;
    void reach(int wanted)
    {
        if (stage < 1 && wanted >= 1) {
            ASSERT_TRUE(waitForScreen("QML_SCENE_DESTINATION", 1)) << service->log();
            ASSERT_TRUE(request(IPC_SYSTEM_SHARED_MEMORY, hubBody("shared memory", "\"already\"")));
            ASSERT_NO_FATAL_FAILURE(keys({"right", "enter", "enter"}));
            ASSERT_TRUE(nextOf(172));
            ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY, hubBody("camera json exist notify", "\"JP\"")));
            ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1)) << service->log();
            ASSERT_NO_FATAL_FAILURE(menuKey());
            block.iMenuDisplayState = 1;
            ASSERT_NO_FATAL_FAILURE(writeBlock());
            drain();
            stage = 1;
        }
        if (stage < 2 && wanted >= 2) {
            // From the on-screen menu: settings, system, language.
            ASSERT_TRUE(next("QML_SCENE_SETTING_SYSTEM_LANGUAGE", [&] {
                keys({"up", "enter", "enter", "down", "down", "down", "down", "down", "down", "down", "down", "down",
                      "down", "enter"});
            }));
            ASSERT_NO_FATAL_FAILURE(keys({"down", "enter"}));
            ASSERT_TRUE(nextOf(114));
            block.iLanguageState = 2;
            menuShownAgain();
            ASSERT_TRUE(next("QML_SCENE_SETTING", [&] {
                menuKey();
                keys({"up", "enter"});
            }));
            drain();
            stage = 2;
        }
    }
};

class ScreenSettingUi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device = new stDevice_t; }
    static void TearDownTestSuite()
    {
        if (device->service) {
            device->service->child().stop();
        }
        delete device;
        device = nullptr;
    }
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        if (!device->service) {
            ASSERT_NO_FATAL_FAILURE(device->start());
        }
        ASSERT_TRUE(device->service->child().running());
    }
    static stDevice_t* device;
};
stDevice_t* ScreenSettingUi::device = nullptr;

std::string text(const std::optional<stIPCHEADER_t>& record) { return record ? am::testkit::recordText(*record) : ""; }

// The hub's messages of a first start in the hub's order: the block's announcement when its first
// state starts (the region choice is up), the keys, the region notice after the choice; then the
// main menu of the menu key.
TEST_F(ScreenSettingUi, T1_RegionChoiceSendsItsWordAndTheAnswerBringsUpTheMainWindowInJapanese)
{
    stDevice_t& d = *device;
    ASSERT_TRUE(d.waitForScreen("QML_SCENE_DESTINATION", 1)) << d.service->log();
    ASSERT_TRUE(d.request(IPC_SYSTEM_SHARED_MEMORY, hubBody("shared memory", "\"already\"")));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "destination_start"));

    // Japan, the question, OK.
    ASSERT_NO_FATAL_FAILURE(d.keys({"right", "enter", "enter"}));
    EXPECT_EQ(text(d.nextOf(172)), R"({"dest": "system", "destination": "JP", "src": "screen"})");
    // Cancel back to Japan; Down to Germany, Down to China, Up to France: "EU".
    ASSERT_NO_FATAL_FAILURE(d.keys({"right", "enter", "down", "down", "up", "enter", "enter"}));
    const QImage question = d.settled();
    // The region's pictures are loaded directly, without the provider's exchange of red and blue.
    const QImage french(QString::fromStdString(SandboxRoot::buildDir() +
                                               "/services/screen/resources/builtin/qmls/images/V9M_Area_F4.png"));
    EXPECT_TRUE(am::testkit::picturesAlike(question.copy(0, 0, 800, 300),
                                           french.convertToFormat(QImage::Format_RGB32).copy(0, 0, 800, 300),
                                           {24, 0.02}))
        << "the question in French";
    EXPECT_EQ(text(d.nextOf(172)), R"({"dest": "system", "destination": "EU", "src": "screen"})");

    // The hub's answer: the main window in Japanese, its first scene the on-screen menu, hidden as
    // the hub's settings hold it; then the splash message.
    ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY, hubBody("camera json exist notify", "\"JP\"")));
    EXPECT_EQ(text(d.nextOf(150)), R"({"dest": "system", "splash": 0, "src": "screen"})");
    ASSERT_TRUE(d.waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1)) << d.service->log();
    const QImage hidden = d.settled();
    EXPECT_FALSE(am::testkit::picturesAlike(hidden, question)) << "the region choice has gone";

    // The menu key: the screen asks the hub to show the menu, the hub's block says so, and the menu
    // comes up with the cursor's frame and label on the hide-menu icon.
    ASSERT_NO_FATAL_FAILURE(d.menuKey());
    EXPECT_EQ(text(d.nextOf(154)), R"({"dest": "system", "menu display notify": "on", "src": "screen"})");
    d.block.iMenuDisplayState = 1;
    ASSERT_NO_FATAL_FAILURE(d.writeBlock());
    EXPECT_TRUE(am::testkit::waitUntil([&] { return !am::testkit::picturesAlike(d.settled(), hidden); }));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "menu_osd_after_region_ja"));
    d.drain();
    d.stage = 1;
}

// A key walk on a screen the walk opened, and the message it ends with.
struct stWalk_t {
    std::vector<const char*> keys;
    int id;
    std::string text;
};

void walk(stDevice_t& d, const std::vector<stWalk_t>& steps)
{
    for (const stWalk_t& step : steps) {
        for (const char* key : step.keys) {
            ASSERT_NO_FATAL_FAILURE(d.keys({key}));
        }
        if (step.id != 0) {
            const auto message = d.nextOf(step.id);
            ASSERT_TRUE(message) << step.keys.front() << " ... " << step.id;
            EXPECT_EQ(screen_test::body(*message), am::json::parse(step.text)) << step.keys.front() << " ... " << step.id;
        }
    }
}

std::string setting(const std::string& member, const std::string& value)
{
    // The body's members in name order, as the model writes them.
    std::vector<std::pair<std::string, std::string>> members = {
        {"dest", "\"system\""}, {"src", "\"screen\""}, {member, value}};
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const auto& [k, v] : members) {
        out += (out.size() > 1 ? ", \"" : "\"") + k + "\": " + v;
    }
    return out + "}";
}

TEST_F(ScreenSettingUi, T2_TheMenusLeadByKeysToEveryChoiceScreenAndEachChoiceSendsItsMessage)
{
    stDevice_t& d = *device;
    ASSERT_NO_FATAL_FAILURE(d.reach(1));
    // On-screen menu: up to the settings icon, Enter: the top menu; Enter: the system menu.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING", [&] { d.keys({"up", "enter"}); }));
    // The title beside the back button.
    EXPECT_TRUE(am::testkit::picturesAlike(d.settled().copy(0, 0, 700, 60),
                                           screen_test::packPicture("j", "Set1_title.png", false).copy(0, 0, 700, 60),
                                           {24, 0.02}))
        << "the top menu's title in Japanese";
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM", [&] { d.keys({"enter"}); }));

    // Each screen opened from the row the cursor stands on; the choice screens go back after a
    // choice, except the four full-width ones, left by Right and Enter on the back button.
    walk(d, {
        {{"enter", "right", "enter"}, 101, setting("resolution", "\"hd\"")},
        {{"down", "enter", "right", "enter"}, 102, setting("aspect ratio", "1")},
        {{"down", "enter", "enter", "right", "enter"}, 103, setting("flicker mode", "2")},
        {{"down", "enter", "left", "enter"}, 141, setting("nd filter", "\"insert\"")},
        {{"right", "enter", "down", "enter", "right", "enter"}, 105, setting("audio switching", "1")},
        {{"down", "enter", "right"}, 106, setting("audio volume", "1")},
        {{"enter"}, 106, setting("audio volume", "1")},
        {{"down", "enter", "right", "enter"}, 108, setting("recording quality", "1")},
        {{"down", "enter", "left", "enter"}, 109, setting("compression method", "1")},
        {{"down", "enter", "right", "enter"}, 110, setting("recording mode", "1")},
        {{"down", "enter", "right", "enter"}, 111, setting("timelapse time", "1")},
        {{"down", "enter", "right", "enter"}, 113, setting("power saving mode", "1")},
        {{"down", "down", "down", "enter", "right", "enter"}, 119, setting("rotation angle", "1")},
        {{"down", "down", "enter", "left", "enter"}, 139, setting("auto power on", "1")},
        {{"down", "enter", "right", "enter"}, 142, setting("save destination", "1")},
    });
    // The camera menu: back to the top menu, down to the camera row.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_CAMERA", [&] { d.keys({"right", "enter", "down", "enter"}); }));
    walk(d, {
        {{"enter", "left", "enter"}, 137, setting("focus", R"({"autofocus mode": 1})")},
        {{"down", "enter", "left", "enter"}, 122, setting("digital zoom", "1")},
        {{"down", "enter", "up", "enter"}, 132, setting("antireflection", "1")},
        {{"right", "enter", "down", "enter", "down", "enter"}, 123, setting("white balance", "1")},
        {{"right", "enter", "down", "enter", "down", "enter"}, 124, setting("image mode", "1")},
        {{"right", "enter", "down", "enter", "right"}, 126, setting("contour correction", "1")},
        {{"enter", "down", "enter", "right"}, 127, setting("contrast", "1")},
        {{"enter", "down", "enter", "down", "enter"}, 175, setting("noise reduction", "true")},
    });
    ASSERT_TRUE(d.waitForScreen("QML_SCENE_SETTING_CAMERA_NOISE_REDUCTION", 1));

    // Menu on a setting screen: the on-screen menu, and the hub hears it is off.
    d.drain();
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] { d.menuKey(); }));
    EXPECT_EQ(text(d.nextOf(154)), R"({"dest": "system", "menu display notify": "off", "src": "screen"})");
    d.menuShownAgain();

    // The language "D": 114 with 2, and the user interface in German.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_LANGUAGE", [&] {
        d.keys({"up", "enter", "enter", "down", "down", "down", "down", "down", "down", "down", "down", "down",
                "down", "enter"});
    }));
    d.drain();
    ASSERT_NO_FATAL_FAILURE(d.keys({"down", "enter"}));
    EXPECT_EQ(text(d.nextOf(114)), setting("language settings", "2"));
    d.block.iLanguageState = 2;
    d.menuShownAgain();
    ASSERT_TRUE(d.next("QML_SCENE_SETTING", [&] {
        d.menuKey();
        d.keys({"up", "enter"});
    }));
    EXPECT_TRUE(am::testkit::picturesAlike(d.settled().copy(0, 0, 700, 60),
                                           screen_test::packPicture("d", "Set1_title.png", false).copy(0, 0, 700, 60),
                                           {24, 0.02}))
        << "the top menu's title in German";
    d.stage = 2;
}

TEST_F(ScreenSettingUi, T3_FormatMemoryAndProductInformation)
{
    stDevice_t& d = *device;
    ASSERT_NO_FATAL_FAILURE(d.reach(2));
    d.block.iSdMountState = 1;
    d.block.iScreenOutputState = 1;   // the internal memory can be used
    d.block.iInternalStillState = 1;  // and holds a picture
    d.writeBlock();
    std::this_thread::sleep_for(200ms);

    // From the top menu to the SD format row; Yes twice: "Formatting..." and 116.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_SDFORMAT", [&] {
        d.keys({"enter", "down", "down", "down", "down", "down", "down", "down", "down", "down", "down", "down",
                "down", "enter"});
    }));
    d.drain();
    // The first question above its screen's Yes and No buttons, the cursor on No.
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "sdformat_question_de"));
    ASSERT_NO_FATAL_FAILURE(d.keys({"left", "enter", "left", "enter"}));
    EXPECT_EQ(text(d.nextOf(116)), R"({"dest": "system", "sd format": "action", "src": "screen"})");
    EXPECT_TRUE(am::testkit::picturesAlike(d.settled().copy(120, 160, 560, 160), screen_test::packPicture("d", "Message17.png"),
                                           {24, 0.02}))
        << "the progress message";
    // Scene writes wait for the result: a recording failure meanwhile shows nothing.
    const int full = d.screens("QML_SCENE_MSG_REC_FAILURE_FULL");
    ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("video", R"({"status": "ng", "result": "media full"})")));
    ASSERT_TRUE(d.next("QML_SCENE_MSG_SDFORMAT_SUCCESS", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, hubBody("sd format", R"({"status": "ok"})")));
    }));
    EXPECT_EQ(d.screens("QML_SCENE_MSG_REC_FAILURE_FULL"), full);
    ASSERT_TRUE(d.next("QML_SCENE_MSG_USBFORMAT_FAILURE", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY,
                              hubBody("usb format", R"({"status": "ng", "result": "format"})")));
    }));
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [] {}));  // after 3 s

    // Memory: Save sends 130 and the screen is inert until the hub's completion renews it.
    d.menuShownAgain();
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_MEMORY", [&] {
        d.keys({"up", "enter", "enter", "down", "down", "down", "down", "down", "down", "down", "down", "down",
                "down", "down", "down", "down", "down", "enter"});
    }));
    d.drain();
    ASSERT_NO_FATAL_FAILURE(d.keys({"enter"}));
    EXPECT_EQ(text(d.nextOf(130)), R"({"dest": "system", "src": "screen", "still capture": 1})");
    ASSERT_NO_FATAL_FAILURE(d.keys({"enter"}));
    EXPECT_FALSE(d.nextOf(130, 300ms)) << "the screen is inert";
    ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY, hubBody("still capture", "\"complete\"")));
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(d.keys({"enter"}));
    EXPECT_EQ(text(d.nextOf(130)), R"({"dest": "system", "src": "screen", "still capture": 1})") << "renewed";
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_MEMORY_PLAY", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY,
                              hubBody("playback still image of memory", "\"complete\"")));
    }));

    // Product information: the profile's values; the licences in name order, 20 lines a page.
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] { d.menuKey(); }));
    d.menuShownAgain();
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_PRODUCTINFO_CAMERA", [&] {
        d.keys({"up", "enter", "down", "down", "enter", "enter"});
    }));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "product_info_de", {24, 0.01}));
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_PRODUCTINFO_LICENSE", [&] { d.keys({"enter", "down", "enter"}); }));
    ASSERT_NO_FATAL_FAILURE(d.keys({"down", "down", "down", "down", "down"}));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "license_last_page_de", {24, 0.01}));
    d.drain();
}

TEST_F(ScreenSettingUi, T4_HighlightMaskAndMicroscopeFromTheOnScreenMenuUntilTheHubEndsThem)
{
    stDevice_t& d = *device;
    ASSERT_NO_FATAL_FAILURE(d.reach(2));
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] { d.menuKey(); }));
    d.menuShownAgain();
    d.drain();
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT", [&] {
        d.keys({"left", "left", "left", "left", "enter"});
    }));
    EXPECT_EQ(text(d.nextOf(155)), R"({"dest": "system", "highlight state notify": "on", "src": "screen"})");
    // Wider, then narrower twice (the window itself is drawn in the scene-level case: on this
    // display the picture beneath is black as the darkened parts are).
    ASSERT_NO_FATAL_FAILURE(d.keys({"right", "enter", "right", "enter", "enter"}));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "highlight_shrink_de"));
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE, hubBody("highlight execute", "\"off\"")));
    }));
    EXPECT_EQ(text(d.nextOf(155)), R"({"dest": "system", "highlight state notify": "off", "src": "screen"})");

    // The mask: ten steps each way on the left half, then the top half; the hub ends it.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_CAMERA_MASK", [&] { d.keys({"right", "enter"}); }));
    EXPECT_EQ(text(d.nextOf(156)), R"({"dest": "system", "mask state notify": "on", "src": "screen"})");
    d.keys({"right"});
    for (int k = 0; k < 10; ++k) {
        ASSERT_NO_FATAL_FAILURE(d.keys({"enter"}));
    }
    d.keys({"right"});
    for (int k = 0; k < 10; ++k) {
        ASSERT_NO_FATAL_FAILURE(d.keys({"enter"}));
    }
    ASSERT_NO_FATAL_FAILURE(d.keys({"right", "enter"}));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "mask_switching_de"));
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_MASK_EXECUTE, hubBody("mask execute", "\"off\"")));
    }));
    EXPECT_EQ(text(d.nextOf(156)), R"({"dest": "system", "mask state notify": "off", "src": "screen"})");

    // The microscope's menu: the end icon at the bottom left, framed, its label above it.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU", [&] { d.keys({"right", "enter"}); }));
    EXPECT_EQ(text(d.nextOf(158)), R"({"dest": "system", "microscope state notify": "on", "src": "screen"})");
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "microscope_menu_de"));
    ASSERT_TRUE(d.next("QML_SCENE_MENU_SETTING_OSD", [&] {
        ASSERT_TRUE(d.request(IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE, hubBody("microscope execute", "\"off\"")));
    }));
    EXPECT_EQ(text(d.nextOf(158)), R"({"dest": "system", "microscope state notify": "off", "src": "screen"})");
}

// The setting menus with a value picture beside each row: every page in German and in Japanese, and
// the flicker row after a choice and the hub's new settings.
TEST_F(ScreenSettingUi, T5_TheSettingMenusShowEachValueInBothLanguages)
{
    stDevice_t& d = *device;
    ASSERT_NO_FATAL_FAILURE(d.reach(2));
    stAllSettingValue_t& b = d.block;
    b.iCameraOutputState = 1;
    b.iSdMountState = 1;
    b.iUsbMountState = 1;
    b.iRecordState = 0;
    b.iResolutionState = 4;            // FHD
    b.iAspectRatioState = 1;           // Full
    b.iSoundSwitchState = 1;           // Mic
    b.iSoundVolumeState = 7;
    b.iVideoRecQualityState = 2;       // RecQuality3
    b.iVideoCompressionTypeState = 1;  // H264
    b.iVideoModeState = 1;             // TimelapseRec
    b.iTimelapseState = 3;             // 01h
    b.iLowPowerMode = 2;               // 01h
    b.iRotationAngleState = 1;         // Rotation180
    b.iAutoPowerOn = 1;
    b.iSaveDestination = 1;            // SaveUSB
    b.iAfModeState = 1;                // Zoomsync
    b.iDigitalzoomModeState = 1;
    b.iAntireflectionState = 1;
    b.iWhitebalanceState = 2;          // FluorescentLamp
    b.iImageModeState = 3;             // WB
    b.iContourCorrectState = 6;
    b.iContrastState = 10;
    b.iNoiseReduction = 0;
    b.iFlickerState = 1;               // 50Hz
    b.iNdFilter = 3;                   // OFF
    b.iScreenOutputState = 1;          // the internal memory can be used (its row enabled)
    b.iInternalStillState = 1;
    d.writeBlock();

    // The system menu's four pages (Down across each page's end), the camera menu's two pages and
    // the flicker submenu.
    const auto shoot = [&](const std::string& language) {
        d.menuKey();  // the on-screen menu, wherever the window stands
        ASSERT_TRUE(d.waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1));
        std::this_thread::sleep_for(300ms);
        d.menuShownAgain();
        ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM", [&] { d.keys({"up", "enter", "enter"}); }))
            << d.service->log().substr(d.service->log().size() > 6000 ? d.service->log().size() - 6000 : 0);
        EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "system_menu_1_" + language));
        for (int page = 2; page <= 4; ++page) {
            ASSERT_NO_FATAL_FAILURE(d.keys({"down", "down", "down", "down", "down"}));
            EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(),
                                                      "system_menu_" + std::to_string(page) + "_" + language));
        }
        ASSERT_TRUE(d.next("QML_SCENE_SETTING_CAMERA", [&] { d.keys({"right", "enter", "down", "enter"}); }));
        EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "camera_menu_1_" + language));
        ASSERT_NO_FATAL_FAILURE(d.keys({"down", "down", "down", "down", "down"}));
        EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "camera_menu_2_" + language));
        ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_FLICKER_MODE", [&] {
            d.keys({"right", "enter", "up", "enter", "down", "down", "enter"});
        }));
        EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "flicker_menu_" + language));
    };
    ASSERT_NO_FATAL_FAILURE(shoot("de"));

    // 60 Hz chosen: 103 with 2; the row shows the new value once the hub's settings hold it.
    d.drain();
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_FLICKER_MODE", [&] { d.keys({"enter", "right", "enter"}); }));
    EXPECT_EQ(text(d.nextOf(103)), setting("flicker mode", "2"));
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "flicker_menu_de"))
        << "the old value until the hub's settings change";
    b.iFlickerState = 2;
    d.writeBlock();
    std::this_thread::sleep_for(200ms);  // the 50 ms settings poll
    EXPECT_TRUE(am::testkit::matchesReference(d.settled(), references(), "flicker_menu_60Hz_de"));

    // Japanese from the language screen (up from German), as the hub's settings then hold it.
    ASSERT_TRUE(d.next("QML_SCENE_SETTING_SYSTEM_LANGUAGE", [&] {
        d.keys({"right", "enter", "down", "down", "down", "down", "down", "down", "down", "down", "enter"});
    }));
    d.drain();
    ASSERT_NO_FATAL_FAILURE(d.keys({"up", "enter"}));
    EXPECT_EQ(text(d.nextOf(114)), setting("language settings", "1"));
    b.iLanguageState = 1;
    b.iFlickerState = 1;
    d.menuShownAgain();
    ASSERT_NO_FATAL_FAILURE(shoot("ja"));
    d.drain();
}

}  // namespace
