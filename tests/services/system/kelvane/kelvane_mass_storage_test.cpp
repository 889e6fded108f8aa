// USB mass storage end to end: the real kelvane and rtossim with the five services' peers; the gadget's state
// file and its uevent start and end mass storage from the live camera.
#include "kelvane_fixture.h"

namespace {

using namespace kelvanetest;

// The same gadget seen two ways: the uevent carries the path without "/sys", the state file lies
// under it. Both must name the same device.
constexpr const char* kGadget = "/devices/virtual/android_usb/android0";
constexpr const char* kGadgetState = "/sys/devices/virtual/android_usb/android0/state";

// Compared as whole strings, so key order and spacing count as much as the values.
const std::string kStart = R"({"dest": "screen", "mass storage": "start", "src": "system"})";
const std::string kStop = R"({"dest": "screen", "mass storage": "stop", "src": "system"})";
const std::string kNetworkSwitchOk = R"({"dest": "network", "src": "system", "switch input": {"status": "ok"}})";
const std::string kSerialSwitchOk = R"({"dest": "serial", "src": "system", "switch input": {"status": "ok"}})";

TEST_F(KelvaneTest, AConfiguredGadgetInMassStorageModeLendsTheCardUntilTheHostGoes)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    hideSplash(hub);
    ASSERT_EQ(blockWord(offsetof(stAllSettingValue_t, iSdMountState)), 1) << "the card was mounted at start";
    // Exactly one answer here is the baseline for the count of 3 at the end; a second one before
    // the gadget's start would spoil that sum.
    ASSERT_TRUE(waitUntil([&] { return peer("network").textsWithId(18).size() == 1; })) << hub.log();
    ASSERT_TRUE(setBlockWord(offsetof(stAllSettingValue_t, iUsbModeState), 1));

    // The state is written before the uevent, so a hub woken by the event already finds the new
    // word in the file. The other order would let it read the old state.
    ASSERT_TRUE(sandbox.writeFile(kGadgetState, "CONFIGURED\n"));
    rtos->call({{"op", "uevent"}, {"action", "change"}, {"devpath", kGadget}});
    ASSERT_TRUE(waitUntil([&] { return peer("screen").textsWithId(23).size() == 1; }, 10s)) << hub.log();
    EXPECT_EQ(peer("screen").textsWithId(23), std::vector<std::string>{kStart});
    // Polled, because the screen's notice may arrive before the block word is set.
    EXPECT_TRUE(waitUntil([&] { return blockWord(offsetof(stAllSettingValue_t, iMassStorageState)) == 1; }));
    EXPECT_EQ(hub.countInLog("run mass"), 1);

    ASSERT_TRUE(sandbox.writeFile(kGadgetState, "DISCONNECTED\n"));
    rtos->call({{"op", "uevent"}, {"action", "change"}, {"devpath", kGadget}});
    ASSERT_TRUE(waitUntil([&] { return peer("screen").textsWithId(23).size() == 2; }, 10s)) << hub.log();
    // The peer keeps its whole history, so this also shows that the start was not sent a second
    // time.
    EXPECT_EQ(peer("screen").textsWithId(23), (std::vector<std::string>{kStart, kStop}));
    // The camera return, then the live camera, each answer "switch input" ok to both services.
    ASSERT_TRUE(waitUntil([&] {
        // One answer from start-up plus two after the stop makes 3 for each service.
        return peer("network").textsWithId(18).size() == 3 && peer("serial").textsWithId(22).size() == 3;
    }, 20s)) << hub.log();
    EXPECT_EQ(peer("network").textsWithId(18),
              (std::vector<std::string>{kNetworkSwitchOk, kNetworkSwitchOk, kNetworkSwitchOk}));
    EXPECT_EQ(peer("serial").textsWithId(22),
              (std::vector<std::string>{kSerialSwitchOk, kSerialSwitchOk, kSerialSwitchOk}));
    // Read without waiting: the word must be back to 0 by the time the last answers are in.
    EXPECT_EQ(blockWord(offsetof(stAllSettingValue_t, iMassStorageState)), 0);
    EXPECT_TRUE(hub.child().running());
}

}  // namespace
