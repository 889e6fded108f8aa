// The hub end to end with its keys: records written to the sandbox's key input reach the screen peer as
// the key tables say, in the start-up phase and in operation, with the block words set through the
// shared file where the states that would set them are not built.
#include "kelvane_fixture.h"

#include <algorithm>
#include <csignal>
#include <thread>

#include <linux/input.h>

namespace {

using namespace kelvanetest;
using am::testkit::recordText;
using am::testkit::writeKeyRecord;

constexpr int kPress = 0;
constexpr int kRelease = 1;
constexpr uint32_t kChangeMode = 0x20100;

class KelvaneKeysTest : public KelvaneTest {
protected:
    // A short press: down, a moment, up.
    static void press(uint16_t code)
    {
        ASSERT_TRUE(writeKeyRecord(code, kPress));
        std::this_thread::sleep_for(60ms);
        ASSERT_TRUE(writeKeyRecord(code, kRelease));
    }
    std::vector<std::string> screenTexts(int id) { return peer("screen").textsWithId(id); }
    void stopDuringThePowerKeyAction(bool operation);
    // What the screen got of id settles at count: it arrives, and stays so for a moment.
    ::testing::AssertionResult settlesAt(int id, size_t count)
    {
        if (!waitUntil([&] { return screenTexts(id).size() >= count; })) {
            return ::testing::AssertionFailure() << screenTexts(id).size() << " messages " << id;
        }
        std::this_thread::sleep_for(700ms);
        const size_t now = screenTexts(id).size();
        if (now != count) {
            return ::testing::AssertionFailure() << now << " messages " << id << ", expected " << count;
        }
        return ::testing::AssertionSuccess();
    }
};

const std::string kMainMenu = R"({"dest": "screen", "screen": "main menu", "src": "system"})";
const std::string kEnter = R"({"dest": "screen", "operation key notify": "enter", "src": "system"})";

TEST_F(KelvaneKeysTest, StartUpIgnoresShortPressesThenTheOperationKeysReachTheScreen)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    waitForWakeUp(hub);

    // Start-up phase: a short press does nothing at all.
    press(KEY_F);
    press(KEY_D);
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(screenTexts(5).empty());
    EXPECT_TRUE(screenTexts(25).empty());

    hideSplash(hub);
    // In the camera picture a short F opens the main menu.
    press(KEY_F);
    EXPECT_TRUE(settlesAt(5, 1)) << hub.log();
    EXPECT_EQ(screenTexts(5).at(0), kMainMenu);
    const auto menu = peer("screen").receivedWithId(5).at(0).record;
    EXPECT_EQ(menu.length, static_cast<int>(kMainMenu.size()));
    EXPECT_EQ(menu.result, 0);

    // Two D presses within 300 ms: one enter, the second falls in the key block.
    std::this_thread::sleep_for(600ms);
    press(KEY_D);
    std::this_thread::sleep_for(100ms);
    press(KEY_D);
    EXPECT_TRUE(settlesAt(25, 1)) << hub.log();
    EXPECT_EQ(screenTexts(25).at(0), kEnter);

    // The tables read the block: with a menu shown A is "down"; on the whiteboard without a
    // tablet F is refused.
    ASSERT_TRUE(setBlockWord(offsetof(stAllSettingValue_t, iMenuDisplayState), 1));
    press(KEY_A);
    EXPECT_TRUE(settlesAt(25, 2));
    EXPECT_EQ(screenTexts(25).at(1), R"({"dest": "screen", "operation key notify": "down", "src": "system"})");
    ASSERT_TRUE(setBlockWord(offsetof(stAllSettingValue_t, iMenuDisplayState), 0));
    ASSERT_TRUE(setBlockWord(offsetof(stAllSettingValue_t, iSwitchInputState), 11));
    std::this_thread::sleep_for(400ms);
    press(KEY_F);
    EXPECT_TRUE(settlesAt(6, 1));
    EXPECT_EQ(screenTexts(6).at(0), R"({"dest": "screen", "menu": {"result": "", "status": "ng"}, "src": "system"})");
    ASSERT_TRUE(setBlockWord(offsetof(stAllSettingValue_t, iSwitchInputState), 0));
    EXPECT_TRUE(hub.child().running());
}

TEST_F(KelvaneKeysTest, HoldingTheStartUpPowerKeyFinishesTheScreenThenChangesModeInOrder)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    waitForWakeUp(hub);
    const uint64_t since = rtos->logNext();

    ASSERT_TRUE(writeKeyRecord(KEY_B, kPress));
    ASSERT_TRUE(waitUntil([&] { return !screenTexts(5).empty(); })) << hub.log();
    ASSERT_TRUE(writeKeyRecord(KEY_B, kRelease));
    EXPECT_EQ(screenTexts(5).at(0), R"({"dest": "screen", "screen": "finish screen", "src": "system"})");
    EXPECT_TRUE(hub.waitForLog("KEY_B"));

    ASSERT_TRUE(waitUntil([&] {
        size_t modes = 0;
        for (const auto& command : camlinkCommands(since)) {
            modes += command[0] == kChangeMode ? 1 : 0;
        }
        return modes >= 3;
    })) << hub.log();
    std::vector<uint32_t> modes;
    for (const auto& command : camlinkCommands(since)) {
        if (command[0] == kChangeMode) {
            modes.push_back(command[2]);
        }
    }
    EXPECT_EQ(modes, (std::vector<uint32_t>{2, 1, 15}));
    EXPECT_TRUE(hub.child().running());
}

// SIGTERM while the power key's action runs (its finish notice is out, its wait of a second not
// over), ten times: each time the hub ends with 1 and takes the ready marker with it. In operation the
// hot-plug listener runs as well.
void KelvaneKeysTest::stopDuringThePowerKeyAction(bool operation)
{
    installCameraJson();
    startPeers();
    const std::string finish = R"({"dest": "screen", "screen": "finish screen", "src": "system"})";
    auto finishNotices = [&] {
        const auto texts = screenTexts(5);
        return std::count(texts.begin(), texts.end(), finish);
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(sandbox.writeFile("/run/camera_ready", ""));
        // A new start of the device: the camera awake and nothing kept in /run (the last round's
        // power-off may have reached standby, where a hub that starts again stays).
        rtos->call({{"op", "setting"}, {"main", kChangeMode}, {"sub", 0x100}, {"params", {1, 0, 0, 0}}});
        sandbox.remove("/run/kelvane_state.json");
        const size_t polls = peer("stream").receivedWithId(0x10020).size();
        const auto notices = finishNotices();
        ServiceProcess& hub = startHub();
        ASSERT_TRUE(waitUntil([&] { return peer("stream").receivedWithId(0x10020).size() > polls; })) << hub.log();
        std::this_thread::sleep_for(300ms);
        if (operation) {
            peer("screen").queue(am::testkit::makeServiceRecord(
                150, json{{"dest", "system"}, {"splash", 1}, {"src", "screen"}}.dump()));
            ASSERT_TRUE(hub.waitForLog("Init start UVC")) << hub.log();
        }
        ASSERT_TRUE(writeKeyRecord(KEY_B, kPress));
        ASSERT_TRUE(waitUntil([&] { return finishNotices() > notices; })) << hub.log();
        // From at once to just before the action's wait ends, so that the stop meets each of its steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * round));
        ASSERT_TRUE(hub.child().signal(SIGTERM));
        ASSERT_TRUE(hub.child().waitForExit(15s)) << hub.log();
        EXPECT_TRUE(hub.child().exitedNormally()) << "signal " << hub.child().termSignal() << "\n" << hub.log();
        EXPECT_EQ(hub.child().exitStatus(), 1);
        EXPECT_TRUE(hub.waitForLog("sigstop 15", 100ms));
        EXPECT_FALSE(sandbox.exists("/run/camera_ready"));
        // Nothing used the machine after it was gone (the sanitizers report it; the device faults).
        const std::string errors = hub.child().stderrText();
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(hub.log().find("errorTrace"), std::string::npos);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(KelvaneKeysTest, StopDuringThePowerKeyActionAtStartUp)
{
    stopDuringThePowerKeyAction(false);
}

TEST_F(KelvaneKeysTest, StopDuringThePowerKeyActionInOperation)
{
    stopDuringThePowerKeyAction(true);
}

}  // namespace
