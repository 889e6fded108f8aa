// The hub's five mini machines: event sequences and where they leave the machines, the block, the camera
// settings document, the camera-link commands in the simulator's log and the refusals to the screen;
// the auto power-off timer's periods and expiry, and the start from the block.
#include "hub_live_fixture.h"

#include <functional>
#include <thread>
#include <map>

namespace {

using namespace hubtest;
using namespace mini_event;

// Runs the hub's registered mini machines against the program's one state machine and a simulated
// camera. The first test walks a table: each row prepares the block, the state id and the
// simulator's refusals, sends its steps, then compares return values, machine states, logged
// commands and block words. The later tests dispatch directly to follow the camera document, the
// start from the block and the power-off timer. Machines and block outlive a single test, so rows
// begin with startCase() and the timer tests restore their machine around each run. The
// initialiser registers the environment before main() runs the tests, and gtest then owns the
// object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HubLiveEnvironment);

// One step: an event by id, or a one-step advance of a named machine.
struct stSTEP_t {
    int event;
    const char* name;
};
// A null name marks the step as an event; the table's loop tests the name, not the number.
stSTEP_t E(int event) { return {event, nullptr}; }
// The 0 is a filler: with a name present the loop takes the by-name dispatch and never reads the
// event.
stSTEP_t N(const char* name) { return {0, name}; }

struct stMINI_CASE_t {
    const char* title;
    std::function<void(stAllSettingValue_t&)> before;  // block words the case needs
    // Assigned to links.stateId before the first step. It decides both whether a freeze is allowed
    // and which channel it names: STATE_CAMERA gives 1, STATE_UVC gives 5.
    int stateId;
    // Each pair becomes one simulator rule matching main and sub. A refused request is still
    // logged, so such a row lists its command as well.
    std::vector<std::pair<uint32_t, uint32_t>> refused;  // camera-link commands the simulator refuses
    std::vector<stSTEP_t> steps;
    // One value per step, in step order, compared as a whole vector: -1 for a refused or failed
    // entry, MINI_EVENT_NOT_HANDLED when no machine takes the event.
    std::vector<int> results;
    // Keyed by machine name; a machine left out of the map is not checked.
    std::map<std::string, int> states;                  // machines whose state the case checks
    // Compared with the whole log of the row, so an empty list asserts that nothing was sent to
    // the camera.
    std::vector<std::vector<uint32_t>> commands;        // the camera-link log, in order
    std::function<void(const stAllSettingValue_t&)> after;
    // Counts refusals decided by the hub's own state. A freeze the camera itself turns down
    // returns -1 too but shows no message, so that row has 0.
    int refusals;                                       // "freeze" refusals to the screen
};

// Rows without preparation need a real function here, because the loop calls it unconditionally
// and an empty std::function would throw.
void none(stAllSettingValue_t&) {}
void anything(const stAllSettingValue_t&) {}

// Freeze commands carry channel, then on or off; light and anti-reflection carry the value first,
// then 0. A live freeze names channel 1 in the camera state and 5 with USB video;
// iFreezeImageState 1 turns these into 2 and 6. The release does not look back at the freeze:
// toggling in the camera state sends {1, 1} and then {6, 0}. A failed entry leaves the machine in
// its old state, which is why two by-name steps under a refusal both try to freeze.
const stMINI_CASE_t kCases[] = {
    {"focus begins and ends", none, STATE_CAMERA, {}, {E(AF_WORKING)}, {0}, {{kAutofocus, AF_WORKING}}, {},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iAfState, 1); }, 0},
    {"focus back to idle", none, STATE_CAMERA, {}, {E(AF_WORKING), E(AF_IDLE)}, {0, 0}, {{kAutofocus, AF_IDLE}}, {},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iAfState, 0); }, 0},
    {"event 16 is taken by no machine", none, STATE_CAMERA, {}, {E(POWER_OFF_START)}, {MINI_EVENT_NOT_HANDLED},
     {{kAutoPowerOff, POWER_OFF_START}}, {}, anything, 0},

    {"freeze in the camera state on channel 1", none, STATE_CAMERA, {}, {E(FREEZE_ON)}, {0}, {{kFreeze, FREEZE_ON}},
     {{kCamEv, kSubFreeze, 1, 1}}, [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iFreezeState, 1); }, 0},
    {"freeze while USB video runs on channel 5", none, STATE_UVC, {}, {E(FREEZE_ON)}, {0}, {{kFreeze, FREEZE_ON}},
     {{kCamEv, kSubFreeze, 5, 1}}, anything, 0},
    {"freeze of the frozen image in the camera state on channel 2",
     [](stAllSettingValue_t& s) { s.iFreezeImageState = 1; }, STATE_CAMERA, {}, {E(FREEZE_ON)}, {0},
     {{kFreeze, FREEZE_ON}}, {{kCamEv, kSubFreeze, 2, 1}}, anything, 0},
    {"freeze of the frozen image with USB video on channel 6",
     [](stAllSettingValue_t& s) { s.iFreezeImageState = 1; }, STATE_UVC, {}, {E(FREEZE_ON)}, {0},
     {{kFreeze, FREEZE_ON}}, {{kCamEv, kSubFreeze, 6, 1}}, anything, 0},
    {"release always names channel 6", none, STATE_UVC, {}, {E(FREEZE_ON), E(FREEZE_OFF)}, {0, 0},
     {{kFreeze, FREEZE_OFF}}, {{kCamEv, kSubFreeze, 5, 1}, {kCamEv, kSubFreeze, 6, 0}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iFreezeState, 0); }, 0},
    {"toggling by name freezes and releases", none, STATE_CAMERA, {}, {N(kFreeze), N(kFreeze)}, {0, 0},
     {{kFreeze, FREEZE_OFF}}, {{kCamEv, kSubFreeze, 1, 1}, {kCamEv, kSubFreeze, 6, 0}}, anything, 0},
    {"freeze during SD still playback is refused and the machine stays off",
     [](stAllSettingValue_t& s) { s.iSwitchInputState = 8; }, STATE_STILL_PLAYBACK_SD, {}, {E(FREEZE_ON)}, {-1},
     {{kFreeze, FREEZE_OFF}}, {}, [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iFreezeState, 0); }, 1},
    {"after a refusal the next toggle still asks to freeze",
     [](stAllSettingValue_t& s) { s.iSwitchInputState = 9; }, STATE_MOVIE_PLAYBACK_SD, {}, {N(kFreeze), N(kFreeze)},
     {-1, -1}, {{kFreeze, FREEZE_OFF}}, {}, anything, 2},
    {"freeze during mass storage is refused", [](stAllSettingValue_t& s) { s.iMassStorageState = 1; },
     STATE_CAMERA, {}, {E(FREEZE_ON)}, {-1}, {{kFreeze, FREEZE_OFF}}, {}, anything, 1},
    {"freeze while recording is refused", none, STATE_MOVIE_RECORDING, {}, {E(FREEZE_ON)}, {-1},
     {{kFreeze, FREEZE_OFF}}, {}, anything, 1},
    {"freeze in the camera state with idle handling is refused", none, STATE_CAMERA_WITH_IDLE, {}, {E(FREEZE_ON)},
     {-1}, {{kFreeze, FREEZE_OFF}}, {}, anything, 1},
    {"a freeze the camera refuses leaves the machine", none, STATE_CAMERA, {{kCamEv, kSubFreeze}}, {E(FREEZE_ON)},
     {-1}, {{kFreeze, FREEZE_OFF}}, {{kCamEv, kSubFreeze, 1, 1}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iFreezeState, 0); }, 0},

    {"light on", none, STATE_CAMERA, {}, {E(LIGHT_ON)}, {0}, {{kLighting, LIGHT_ON}}, {{kCamLighting, 0x100, 1, 0}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iLightingState, 1); }, 0},
    {"light on while on switches again", none, STATE_CAMERA, {}, {E(LIGHT_ON), E(LIGHT_ON)}, {0, 0},
     {{kLighting, LIGHT_ON}}, {{kCamLighting, 0x100, 1, 0}, {kCamLighting, 0x100, 1, 0}}, anything, 0},
    {"light toggled twice by name", none, STATE_CAMERA, {}, {N(kLighting), N(kLighting)}, {0, 0},
     {{kLighting, LIGHT_OFF}}, {{kCamLighting, 0x100, 1, 0}, {kCamLighting, 0x100, 0, 0}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iLightingState, 0); }, 0},
    {"a light the camera refuses leaves machine and block", none, STATE_CAMERA, {{kCamLighting, 0x100}},
     {E(LIGHT_ON)}, {-1}, {{kLighting, LIGHT_OFF}}, {{kCamLighting, 0x100, 1, 0}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iLightingState, 0); }, 0},
    {"anti-reflection on and off", none, STATE_CAMERA, {}, {E(ANTIREFLECTION_ON), E(ANTIREFLECTION_OFF)}, {0, 0},
     {{kAntireflection, ANTIREFLECTION_OFF}},
     {{kCamEv, kSubAntireflection, 1, 0}, {kCamEv, kSubAntireflection, 0, 0}},
     [](const stAllSettingValue_t& s) { EXPECT_EQ(s.iAntireflectionState, 0); }, 0},
    {"an anti-reflection the camera refuses", none, STATE_CAMERA, {{kCamEv, kSubAntireflection}},
     {N(kAntireflection)}, {-1}, {{kAntireflection, ANTIREFLECTION_OFF}}, {{kCamEv, kSubAntireflection, 1, 0}},
     anything, 0},
};

class HubMiniStatesTest : public HubLiveTest {};

// All rows run inside one test on the same machines. The checks are EXPECTs, so a failing row is
// reported under its title and the following rows still run.
TEST_F(HubMiniStatesTest, EventsLeaveTheMachinesBlockAndCameraAsTheTableSays)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        startCase();
        c.before(s());
        links.stateId = c.stateId;
        for (const auto& [main, sub] : c.refused) {
            sim().addRule({{"main", main}, {"sub", sub}, {"action", "refuse"}});
        }
        std::vector<int> results;
        for (const auto& step : c.steps) {
            // Return values are collected first and compared after the last step, so a failing
            // step does not stop the ones behind it.
            results.push_back(step.name != nullptr
                                  ? dispatchMiniEventByName(miniStateRegistry(), step.name, nullptr)
                                  : dispatchMiniEvent(miniStateRegistry(), step.event, nullptr));
        }
        EXPECT_EQ(results, c.results);
        for (const auto& [name, id] : c.states) {
            EXPECT_EQ(miniState(name.c_str()), id) << name;
        }
        EXPECT_EQ(camlink(), c.commands);
        c.after(s());
    }
    // The refusals of all cases, in order, reach the screen.
    size_t refusals = 0;
    // The screen messages are not read per row, so they pile up over the table. The rows' counts 1
    // + 2 + 1 + 1 + 1 add up to six equal messages.
    for (const auto& c : kCases) {
        refusals += static_cast<size_t>(c.refusals);
    }
    EXPECT_EQ(screenMessages(), Messages(refusals, {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, refusalText("freeze")}));
}

class HubMiniSettingsTest : public HubLiveTest {};

// The mass storage check guards the release as well as the freeze: the by-name step from FREEZE_ON
// aims at FREEZE_OFF, is turned down before any command is sent, and leaves machine and block word
// agreeing on frozen.
TEST_F(HubMiniSettingsTest, AReleaseRefusedWhileFrozenKeepsThePictureFrozen)
{
    ASSERT_EQ(dispatchMiniEvent(miniStateRegistry(), FREEZE_ON, nullptr), 0);
    // Set only after the freeze has succeeded; set earlier, it would have refused the freeze
    // itself.
    s().iMassStorageState = 1;
    EXPECT_EQ(dispatchMiniEventByName(miniStateRegistry(), kFreeze, nullptr), -1);
    EXPECT_EQ(miniState(kFreeze), FREEZE_ON);
    EXPECT_EQ(s().iFreezeState, 1);
    EXPECT_EQ(camlink(), (std::vector<std::vector<uint32_t>>{{kCamEv, kSubFreeze, 1, 1}}));
    EXPECT_EQ(screenMessages(), (std::vector<std::pair<int, std::string>>{
                                    {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, refusalText("freeze")}}));
    // Without the block nothing happens and the entry counts.
    s().iMassStorageState = 0;
    // The pointer belongs to the state machine all tests share, so it is kept here and put back
    // straight after the one dispatch that runs without it.
    stAllSettingValue_t* block = machine().m_pSettingBlock;
    machine().m_pSettingBlock = nullptr;
    EXPECT_EQ(dispatchMiniEvent(miniStateRegistry(), FREEZE_OFF, nullptr), 0);
    machine().m_pSettingBlock = block;
    EXPECT_EQ(miniState(kFreeze), FREEZE_OFF);
    // Still only the freeze from the start of the test: the entry without a block changed the
    // machine but sent no release.
    EXPECT_EQ(camlink().size(), 1u);
}

// A successful switch changes the document in memory at once and only marks a save as pending. The
// test calls flushCameraSetting() to write the file now instead of waiting for the debounce.
TEST_F(HubMiniSettingsTest, SwitchingKeepsTheSettingInCameraJsonAfterTheDebounce)
{
    ASSERT_EQ(dispatchMiniEvent(miniStateRegistry(), LIGHT_ON, nullptr), 0);
    ASSERT_EQ(dispatchMiniEvent(miniStateRegistry(), ANTIREFLECTION_ON, nullptr), 0);
    EXPECT_EQ(machine().cameraDocument()["camera"]["light switch"], Json(true));
    EXPECT_EQ(machine().cameraDocument()["camera"]["antireflection"], Json(true));
    EXPECT_TRUE(machine().m_bSavePending);
    ASSERT_EQ(machine().flushCameraSetting(), 0);
    // Parsed from the file in the sandbox, since the document in memory would hold the values even
    // if nothing had been written.
    const Json written = am::json::parse(root().readFile("/usr/share/setting/camera.json"));
    EXPECT_EQ(written["camera"]["light switch"], Json(true));
    EXPECT_EQ(written["camera"]["antireflection"], Json(true));

    // A refused switch leaves the document as it was.
    sim().addRule({{"main", kCamLighting}, {"sub", 0x100}, {"action", "refuse"}});
    EXPECT_EQ(dispatchMiniEvent(miniStateRegistry(), LIGHT_OFF, nullptr), -1);
    EXPECT_TRUE(logged("Failed setZuvoLighting"));
    EXPECT_EQ(machine().cameraDocument()["camera"]["light switch"], Json(true));
    // The flush cleared the flag, so a true value here would mean that the refused switch had
    // asked for another save.
    EXPECT_FALSE(machine().m_bSavePending);
}

// syncMiniStatesWithBlock() moves the machines to match the block words without running the
// states' actions, so a setting already in force is not sent to the camera again.
TEST_F(HubMiniSettingsTest, TheMachinesStartWhereTheBlockSays)
{
    s().iLightingState = 1;
    s().iAntireflectionState = 1;
    s().iFreezeState = 1;
    s().iAfState = 1;
    machine().syncMiniStatesWithBlock();
    EXPECT_EQ(miniState(kLighting), LIGHT_ON);
    EXPECT_EQ(miniState(kAntireflection), ANTIREFLECTION_ON);
    EXPECT_EQ(miniState(kFreeze), FREEZE_ON);
    EXPECT_EQ(miniState(kAutofocus), AF_WORKING);
    EXPECT_TRUE(camlink().empty()) << "no action runs";
    // So the first toggle switches the stored light off.
    EXPECT_EQ(dispatchMiniEventByName(miniStateRegistry(), kLighting, nullptr), 0);
    // The value is 0 because the step started from LIGHT_ON. Without the sync the machine could
    // stand at LIGHT_OFF and the first toggle would switch the light on again.
    EXPECT_EQ(camlink(), (std::vector<std::vector<uint32_t>>{{kCamLighting, 0x100, 0, 0}}));

    // The same mapping in the other direction, which also leaves the shared machines off and idle.
    s().iLightingState = 0;
    s().iAntireflectionState = 0;
    s().iFreezeState = 0;
    s().iAfState = 0;
    machine().syncMiniStatesWithBlock();
    EXPECT_EQ(miniState(kLighting), LIGHT_OFF);
    EXPECT_EQ(miniState(kAntireflection), ANTIREFLECTION_OFF);
    EXPECT_EQ(miniState(kFreeze), FREEZE_OFF);
    EXPECT_EQ(miniState(kAutofocus), AF_IDLE);
}

// --- Auto power-off ---

class HubAutoPowerOffTest : public HubLiveTest {
protected:
    // The order matters: the base set-up first, then the loop runs 150 ms so that events posted
    // with a 100 ms delay are spent, and only then is the state set. Otherwise a late event could
    // move the machine in the middle of a test.
    void SetUp() override
    {
        HubLiveTest::SetUp();
        // Uses posted before (the start-up's among them) settle first.
        runLoopFor(150ms);
        setMiniStateByName(miniStateRegistry(), kAutoPowerOff, POWER_OFF_START);
        markCamlink();
    }
    // With mode 0 a use stops the timer but still posts the delayed step to waiting. The loop
    // therefore runs past those 100 ms before the base class tears down.
    void TearDown() override
    {
        // The timer stopped again, the machine at its start.
        s().iLowPowerMode = 0;
        dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr);
        runLoopFor(150ms);
        HubLiveTest::TearDown();
    }
    // The machine hands out a const pointer, while the expiry callback called below takes a
    // mutable one.
    static uv_timer_t* timer() { return const_cast<uv_timer_t*>(machine().autoPowerOffTimer()); }
    // libuv counts a timer as active from its start until it is stopped or, when it does not
    // repeat, until it has fired.
    static bool running() { return uv_is_active(reinterpret_cast<const uv_handle_t*>(timer())) != 0; }
};

// The rows follow each other without a reset, so from the second on a use arrives while the
// machine waits and the timer runs, and it has to replace the old period. Mode 1 is 30 minutes, 30
// * 60 * 1000 = 1800000 ms; mode 4 is three hours.
TEST_F(HubAutoPowerOffTest, UseStartsAOneShotTimerOfTheModesPeriodAndSettlesIn128)
{
    struct {
        int32_t mode;
        uint64_t periodMs;
    } const kPeriods[] = {{1, 1800000}, {2, 3600000}, {3, 7200000}, {4, 10800000}};
    for (const auto& row : kPeriods) {
        SCOPED_TRACE(row.mode);
        s().iLowPowerMode = row.mode;
        EXPECT_EQ(dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr), 0);
        EXPECT_EQ(miniState(kAutoPowerOff), DEVICE_IN_USE);
        ASSERT_TRUE(running());
        EXPECT_EQ(uv_timer_get_repeat(timer()), 0u);
        EXPECT_LE(uv_timer_get_due_in(timer()), row.periodMs);
        // One second is allowed for time passed since the start: for mode 1 the remainder must lie
        // between 1799000 and 1800000 ms.
        EXPECT_GE(uv_timer_get_due_in(timer()), row.periodMs - 1000);
        // 100 ms later, on the loop, the machine waits in 128.
        runLoopFor(50ms);
        EXPECT_EQ(miniState(kAutoPowerOff), DEVICE_IN_USE);
        runLoopFor(100ms);
        EXPECT_EQ(miniState(kAutoPowerOff), POWER_OFF_WAITING);
    }
    // The next use restarts the full period; with the mode off the timer only stops.
    runLoopFor(1100ms);
    const uint64_t left = uv_timer_get_due_in(timer());
    // About 1250 ms have gone since the last use, 150 in the row and 1100 here, so some 10798750
    // ms are left, under the limit of 10799000.
    EXPECT_LT(left, 10800000u - 1000);
    dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr);
    EXPECT_GT(uv_timer_get_due_in(timer()), left);
    s().iLowPowerMode = 0;
    dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr);
    EXPECT_FALSE(running());
    EXPECT_EQ(miniState(kAutoPowerOff), DEVICE_IN_USE);
}

// The state changes on the calling thread, but libuv handles may not be touched from other
// threads, so starting the timer is handed to the loop. Between join() and the loop's run the
// machine is therefore already in use while the timer is not yet running.
TEST_F(HubAutoPowerOffTest, UseFromAnotherThreadReachesTheTimerOnTheMainLoop)
{
    s().iLowPowerMode = 1;
    std::thread poller([] { dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr); });
    poller.join();
    EXPECT_EQ(miniState(kAutoPowerOff), DEVICE_IN_USE);
    EXPECT_FALSE(running()) << "the timer is only touched on the main loop";
    runLoopFor(150ms);
    EXPECT_TRUE(running());
    EXPECT_EQ(miniState(kAutoPowerOff), POWER_OFF_WAITING);
}

TEST_F(HubAutoPowerOffTest, TheExpiryPowersTheDeviceOffOnceAndWritesAPendingSaveFirst)
{
    // Mode 2 waits an hour, so the timer cannot fire by itself while the test runs.
    s().iLowPowerMode = 2;
    dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr);
    runLoopFor(150ms);
    // A change waits for its debounce, whose timer this very loop would run.
    machine().setCameraSetting("brightness", 12);
    // The loop does not run between here and the expiry, so the debounce timer cannot write the
    // file; a written value must come from the power-off itself.
    machine().saveCameraSetting();
    ASSERT_TRUE(machine().m_bSavePending);
    markCamlink();

    // The expiry driven directly: the timer's callback on the main thread.
    ClStateMachine::onAutoPowerOffTimer(timer());
    EXPECT_TRUE(logged("TimeOut!!"));
    EXPECT_EQ(miniState(kAutoPowerOff), POWER_OFF);
    EXPECT_FALSE(running());
    EXPECT_FALSE(machine().m_bSavePending);
    EXPECT_EQ(am::json::parse(root().readFile("/usr/share/setting/camera.json"))["camera"]["brightness"], Json(12));
    // Compared as a sequence: the mode requests must go out in exactly this order, with nothing
    // between them.
    EXPECT_EQ(camlink(), (std::vector<std::vector<uint32_t>>{{kCamMode, 0x100, 2, 0},
                                                                {kCamMode, 0x100, 1, 0},
                                                                {kCamMode, 0x100, 15, 0}}));
    EXPECT_EQ(screenMessages(), (std::vector<std::pair<int, std::string>>{
                                    {IPC_SYSTEM_SCREEN_REQ, screenText("screen", "finish screen")}}));
    // 64 lists nothing: only the next use starts the cycle again.
    EXPECT_EQ(dispatchMiniEventByName(miniStateRegistry(), kAutoPowerOff, nullptr), MINI_EVENT_NOT_HANDLED);
    // The state machine lives on after the power-off, so the flag is taken back by hand before the
    // next use.
    machine().m_bPowerOffPending = false;
    dispatchMiniEvent(miniStateRegistry(), DEVICE_IN_USE, nullptr);
    EXPECT_EQ(miniState(kAutoPowerOff), DEVICE_IN_USE);
    EXPECT_TRUE(running());
}

}  // namespace
