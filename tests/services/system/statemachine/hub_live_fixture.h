// The hub in one process on the normal start path, with the five services' peers: what it sends to the
// screen, the camera-link commands in the simulator's log, and the current state's id set by the test.
#pragma once

#include "ClZuvoFunctionExecution.h"
#include "connecterMessage.h"
#include "hubFunctionLinks.h"
#include "hub_settings_fixture.h"
#include "miniStateEvents.h"
#include "miniStateMachine.h"
#include "ipc_peer.h"
#include "stateIds.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace hubtest {

using namespace std::chrono_literals;

// The screen's texts as the hub writes them.
inline std::string screenText(const std::string& key, const Json& value)
{
    return am::json::dump(Json{{"dest", "screen"}, {"src", "system"}, {key, value}});
}
inline std::string refusalText(const std::string& function)
{
    return screenText(function, Json{{"status", "ng"}, {"result", ""}});
}

// The hub's links with the current state's id set by the test: the states of the camera, playback
// and input subsystems are not built, so the id the hub would have is set here instead.
class StateIdLinks : public HubFunctionLinks {
public:
    int currentStateId() override { return stateId.load(); }
    std::atomic<int> stateId{STATE_CAMERA};
};

// Root, simulator, the five peers and a hub started with camera.json in place (so on the normal
// path) for the whole program. Register once:
//   ::testing::AddGlobalTestEnvironment(new hubtest::HubLiveEnvironment);
class HubLiveEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LogCapture::instance();
        HubEnvironment::world() = std::make_unique<am::testkit::stRTOS_WORLD_t>();
        auto& root = HubEnvironment::world()->root;
        ASSERT_TRUE(root.writeFile("/usr/share/setting/camera.json",
                                   shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
        for (const char* endpoint : {"tcp://127.0.0.1:2003", "tcp://127.0.0.1:2002", "tcp://127.0.0.1:2004",
                                     "tcp://127.0.0.1:2005", "tcp://127.0.0.1:2006"}) {
            peers().push_back(std::make_unique<am::testkit::ScriptedServicePeer>(endpoint));
        }
        ASSERT_EQ(ClStateMachine::createInstance(), 0) << LogCapture::instance().text();
        ASSERT_NE(ClStateMachine::s_pInstance->m_pSettingBlock, nullptr);
    }

    void TearDown() override
    {
        // The polling threads end after their exchange, so the peers go last.
        ClStateMachine::destroyInstance();
        uv_run(uv_default_loop(), UV_RUN_NOWAIT);
        ClZuvoZodo::destroy();
        peers().clear();
        HubEnvironment::world().reset();
    }

    static std::vector<std::unique_ptr<am::testkit::ScriptedServicePeer>>& peers()
    {
        static std::vector<std::unique_ptr<am::testkit::ScriptedServicePeer>> p;
        return p;
    }
    static am::testkit::ScriptedServicePeer& screen() { return *peers().front(); }
};

// One case of the live hub: the block's words the cases read cleared, requests cleared, keys not
// blocked, the machines in their start states, the waits of the library shortened.
class HubLiveTest : public HubSettingsTest {
protected:
    using Messages = std::vector<std::pair<int, std::string>>;

    void SetUp() override
    {
        HubSettingsTest::SetUp();
        ClZuvoFunctionExecution::setLinks(&links);
        ClZuvoFunctionExecution::setWaitScale(0.01);
        startCase();
        screenMessages();  // what earlier tests sent is behind us
        LogCapture::instance().mark();
    }

    void TearDown() override
    {
        ClZuvoFunctionExecution::setLinks(&HubFunctionLinks::instance());
        ClZuvoFunctionExecution::setWaitScale(1.0);
        machine().m_bPowerOffPending = false;
        machine().flushCameraSetting();
        HubSettingsTest::TearDown();
    }

    // The hub as a case begins: the words the cases read cleared, requests cleared, keys not
    // blocked, the machines in their start states, the camera state current.
    void startCase()
    {
        machine().m_bPowerOffPending = false;
        machine().flushCameraSetting();
        machine().m_uiRequest[0] = 0;
        machine().m_uiRequest[1] = 0;
        machine().m_bKeyBlocked = false;
        links.stateId = STATE_CAMERA;
        stAllSettingValue_t& s = *machine().m_pSettingBlock;
        for (int32_t* word :
             {&s.iRecordState, &s.iFreezeState, &s.iSwitchInputState, &s.iMenuDisplayState, &s.iComparePictureState,
              &s.iComparePictureFile, &s.iPlaybackRotation, &s.iHighlightState, &s.iMaskState, &s.iMicroscopeState,
              &s.iMassStorageState, &s.iStillCapturedState, &s.iTabletAvailability, &s.iResolutionState,
              &s.iFreezeImageState, &s.iLowPowerMode, &s.iLightingState, &s.iAntireflectionState, &s.iAfState,
              &s.iRotationState, &s.iUsbMountState, &s.iUsbCableState, &s.iSdMountState, &s.iUsbModeState}) {
            *word = 0;
        }
        s.iBrightnessState = 9;
        for (const auto& [name, id] : kStartStates) {
            setMiniStateByName(miniStateRegistry(), name, id);
        }
        root().remove("/tmp/commands.log");
        sim().clearRules();
        m_logStart = sim().logNext();
    }

    static am::testkit::ScriptedServicePeer& screen() { return HubLiveEnvironment::screen(); }
    static stAllSettingValue_t& s() { return *machine().m_pSettingBlock; }
    static int miniState(const char* name) { return getMiniStateByName(miniStateRegistry(), name); }

    // What reached the screen since the last call, in order, ids and texts: the hub's queue keeps
    // the order, so it is drained once a marker queued now arrives.
    Messages screenMessages()
    {
        static int s_marker = 0;  // markers are unique in the program
        const int marker = ++s_marker;
        EXPECT_GE(sendScreenNote(kMarkerId, "marker", marker), 0);
        const std::string markerText =
            am::json::dump(Json{{"dest", "screen"}, {"marker", marker}, {"src", "system"}});
        EXPECT_TRUE(am::testkit::waitUntil([&] {
            const auto texts = screen().textsWithId(kMarkerId);
            return std::find(texts.begin(), texts.end(), markerText) != texts.end();
        }));
        Messages found;
        for (const auto& entry : screen().received()) {
            if (entry.sequence > m_seen && entry.record.id != kMarkerId && entry.record.id != kScreenPollId) {
                found.emplace_back(entry.record.id, am::testkit::recordText(entry.record));
            }
            m_seen = std::max(m_seen, entry.sequence);
        }
        return found;
    }

    // Camera-link commands since the test began, as main, sub and the first two parameters.
    std::vector<std::vector<uint32_t>> camlink()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& entry : sim().log(m_logStart, 1)) {
            auto params = entry.value("params", std::vector<uint32_t>{});
            params.resize(2, 0);
            out.push_back({entry.value("main", 0u), entry.value("sub", 0u), params[0], params[1]});
        }
        return out;
    }
    void markCamlink() { m_logStart = sim().logNext(); }

    static constexpr std::pair<const char*, int> kStartStates[] = {
        {mini_event::kAutofocus, mini_event::AF_IDLE},
        {mini_event::kAutoPowerOff, mini_event::POWER_OFF_START},
        {mini_event::kFreeze, mini_event::FREEZE_OFF},
        {mini_event::kLighting, mini_event::LIGHT_OFF},
        {mini_event::kAntireflection, mini_event::ANTIREFLECTION_OFF},
    };

    static constexpr int kMarkerId = 999;
    static constexpr int kScreenPollId = 0x10004;

    StateIdLinks links;
    long m_seen = -1;
};

// Camera-link commands the mini machines and key actions send.
constexpr uint32_t kCamEv = 0x10100, kSubFreeze = 0xF00, kSubAntireflection = 0x1100, kSubEv = 0x100;
constexpr uint32_t kCamLighting = 0xE0300, kCamPicture = 0x10E00, kCamSystem = 0xE0900, kCamMode = 0x20100;

}  // namespace hubtest
