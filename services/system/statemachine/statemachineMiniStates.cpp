// The hub's five mini state machines: autofocus, auto power-off, freeze, lighting and anti-reflection.
#include "ClStateMachine.h"

#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "miniStateEvents.h"
#include "miniStateMachine.h"
#include "stateIds.h"
#include "zuvocamlink.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace mini_event;

namespace {

// One state of a machine: its transitions in the order listed, and its action with the value it
// passes (the 0 or 1 of an off/on pair).
struct stMINI_STATE_t {
    int id;
    std::vector<int> transitions;
    int (ClStateMachine::*action)(int value);
    int value;
};

struct stMINI_MACHINE_t {
    const char* name;
    int initial;
    std::vector<stMINI_STATE_t> states;  // added in this order (ascending ids)
};

// The auto power-off period by power saving mode; any other mode stops the timer.
struct stPOWER_OFF_PERIOD_t {
    int32_t mode;
    uint64_t periodMs;
};
constexpr stPOWER_OFF_PERIOD_t kPowerOffPeriods[] = {
    {1, 1800000},   // 30 minutes
    {2, 3600000},   // 1 hour
    {3, 7200000},   // 2 hours
    {4, 10800000},  // 3 hours
};

// Picture sources and hub states in which the picture is not frozen or released.
constexpr int kFreezeRefusedSources[] = {3, 5, 6, 7, 8, 9};
constexpr int kFreezeRefusedStates[] = {
    STATE_MOVIE_RECORDING,      STATE_STILL_CAPTURE,
    STATE_CONTINUE_MOVIE_RECORDING,       STATE_RESOLUTION_SWITCHING,
    STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, STATE_STILL_CAPTURE_TO_INTERNAL_MEMORY,
    STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY, STATE_CAMERA_WITH_IDLE,
    STATE_CAMERA_WITHOUT_IDLE,
};

// The channel that freezes: by the freeze picture setting and whether USB video runs.
constexpr unsigned int kFreezeChannelCamera = 1;
constexpr unsigned int kFreezeChannelCameraImage = 2;
constexpr unsigned int kFreezeChannelUvc = 5;
constexpr unsigned int kFreezeChannelUvcImage = 6;
// Releasing always names this channel, whichever one froze.
constexpr unsigned int kReleaseChannel = 6;

template <size_t N>
bool listed(const int (&list)[N], int value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

int currentStateId()
{
    return ClZuvoFunctionExecution::links().currentStateId();
}

// An action of the machine's table, on the one instance.
ClMiniState::Action bound(int (ClStateMachine::*action)(int), int value)
{
    return [action, value](void*) {
        ClStateMachine* machine = ClStateMachine::s_pInstance;
        return machine == nullptr ? -1 : (machine->*action)(value);
    };
}

}  // namespace

void ClStateMachine::buildMiniStateMachines()
{
    // The machines live as long as the process; a second state machine finds them built.
    static bool s_bBuilt = false;
    if (s_bBuilt) {
        return;
    }
    s_bBuilt = true;
    static const stMINI_MACHINE_t kMachines[] = {
        {kAutofocus,
         AF_IDLE,
         {{AF_IDLE, {AF_WORKING}, &ClStateMachine::miniAutofocus, 0},
          {AF_WORKING, {AF_IDLE}, &ClStateMachine::miniAutofocus, 1}}},
        {kAutoPowerOff,
         POWER_OFF_START,
         {{POWER_OFF_START, {DEVICE_IN_USE}, nullptr, 0},
          {DEVICE_IN_USE, {POWER_OFF_WAITING}, &ClStateMachine::miniRestartAutoPowerOff, 0},
          {POWER_OFF, {}, nullptr, 0},
          {POWER_OFF_WAITING, {POWER_OFF, POWER_OFF_WAITING, DEVICE_IN_USE}, nullptr, 0}}},
        {kFreeze,
         FREEZE_OFF,
         {{FREEZE_OFF, {FREEZE_ON}, &ClStateMachine::miniFreeze, 0},
          {FREEZE_ON, {FREEZE_OFF, FREEZE_ON}, &ClStateMachine::miniFreeze, 1}}},
        {kLighting,
         LIGHT_OFF,
         {{LIGHT_OFF, {LIGHT_ON}, &ClStateMachine::miniLighting, 0},
          {LIGHT_ON, {LIGHT_OFF}, &ClStateMachine::miniLighting, 1}}},
        {kAntireflection,
         ANTIREFLECTION_OFF,
         {{ANTIREFLECTION_OFF, {ANTIREFLECTION_ON}, &ClStateMachine::miniAntireflection, 0},
          {ANTIREFLECTION_ON, {ANTIREFLECTION_OFF}, &ClStateMachine::miniAntireflection, 1}}},
    };
    for (const auto& row : kMachines) {
        std::vector<std::shared_ptr<ClMiniState>> states;
        for (const auto& state : row.states) {
            // The power-off states need no instance: 64 reaches the library's singleton.
            ClMiniState::Action action;
            if (state.action != nullptr) {
                action = bound(state.action, state.value);
            } else if (state.id == POWER_OFF) {
                action = [](void*) { return miniPowerOff(0); };
            } else {
                action = [](void*) { return miniSettle(0); };
            }
            states.push_back(std::make_shared<ClMiniState>(state.id, std::move(action)));
        }
        auto byId = [&states](int id) {
            return *std::find_if(states.begin(), states.end(), [id](const auto& s) { return s->getId() == id; });
        };
        auto* machine = new ClMiniStateMachine(row.name);  // never destroyed
        for (size_t i = 0; i < row.states.size(); ++i) {
            for (int target : row.states[i].transitions) {
                states[i]->addTransition(byId(target));
            }
            machine->addState(states[i]);
        }
        machine->setCurrentState(byId(row.initial));
        registerMiniStateMachine(miniStateRegistry(), machine);
    }
}

void ClStateMachine::syncMiniStatesWithBlock()
{
    if (m_pSettingBlock == nullptr) {
        return;
    }
    const stAllSettingValue_t& s = *m_pSettingBlock;
    setMiniStateByName(miniStateRegistry(), kAutofocus, s.iAfState == 1 ? AF_WORKING : AF_IDLE);
    setMiniStateByName(miniStateRegistry(), kFreeze, s.iFreezeState == 1 ? FREEZE_ON : FREEZE_OFF);
    setMiniStateByName(miniStateRegistry(), kLighting, s.iLightingState == 1 ? LIGHT_ON : LIGHT_OFF);
    setMiniStateByName(miniStateRegistry(), kAntireflection,
                       s.iAntireflectionState == 1 ? ANTIREFLECTION_ON : ANTIREFLECTION_OFF);
}

// --- "STATE-AF" ---

int ClStateMachine::miniAutofocus(int working)
{
    LOG_DEBUG("%s", working != 0 ? "af-work" : "af-none");
    if (m_pSettingBlock != nullptr) {
        m_pSettingBlock->iAfState = working;
    }
    return 0;
}

// --- "STATE-AUTOPOWEROFF" ---

int ClStateMachine::miniRestartAutoPowerOff(int)
{
    const int32_t mode = m_pSettingBlock != nullptr ? m_pSettingBlock->iLowPowerMode : 0;
    // The timer belongs to the main loop; the follow-up event goes there after it, in order.
    postToMainLoop([this, mode] {
        uv_timer_stop(m_uvAutoPowerOffTimer);
        for (const auto& row : kPowerOffPeriods) {
            if (row.mode == mode) {
                uv_update_time(m_pEventLoop);
                uv_timer_start(m_uvAutoPowerOffTimer, onAutoPowerOffTimer, row.periodMs, 0);
            }
        }
    });
    postMiniEventLater(miniStateRegistry(), POWER_OFF_WAITING, nullptr);
    return 0;
}

void ClStateMachine::onAutoPowerOffTimer(uv_timer_t* handle)
{
    LOG_WARN("TimeOut!!");
    dispatchMiniEvent(miniStateRegistry(), POWER_OFF, nullptr);
    uv_timer_stop(handle);
}

int ClStateMachine::miniPowerOff(int)
{
    // Whatever the power-off gives, the machine is in 64 until the next use of the device.
    if (ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance()) {
        library->actPowerOff();
    }
    return 0;
}

int ClStateMachine::miniSettle(int)
{
    return 0;
}

// --- "STATE-FREEZE" ---

bool ClStateMachine::freezeRefused() const
{
    const stAllSettingValue_t& s = *m_pSettingBlock;
    return listed(kFreezeRefusedSources, s.iSwitchInputState) || s.iMassStorageState == 1 ||
           listed(kFreezeRefusedStates, currentStateId());
}

int ClStateMachine::miniFreeze(int freeze)
{
    if (m_pSettingBlock == nullptr) {
        return 0;
    }
    if (freezeRefused()) {
        if (sendScreenRefusal("freeze") < 0) {
            LOG_ERROR("Failed sender");
        }
        // Nothing froze or was released: the machine stays where the picture is.
        return -1;
    }
    stAllSettingValue_t& s = *m_pSettingBlock;
    unsigned int channel = kReleaseChannel;
    if (freeze != 0) {
        const bool uvc = currentStateId() == STATE_UVC;
        if (s.iFreezeImageState == 0) {
            channel = uvc ? kFreezeChannelUvc : kFreezeChannelCamera;
        } else {
            channel = uvc ? kFreezeChannelUvcImage : kFreezeChannelCameraImage;
        }
    }
    unsigned int result[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->setFreeze(channel, freeze != 0 ? 1 : 0, result) < 0) {
        LOG_ERROR("Failed setFreeze");
        return -1;
    }
    s.iFreezeState = freeze != 0 ? 1 : 0;
    return 0;
}

// --- "STATE-LIGHTLED" and "STATE-ANTIREFLECTION" ---

// One switch of the camera that the settings keep: its command, its word and its key.
struct ClStateMachine::stSWITCH_t {
    int (ClZuvoZodo::*command)(unsigned int value, unsigned int* result);
    const char* failure;
    int32_t stAllSettingValue_t::*word;
    const char* key;
};

namespace {

constexpr ClStateMachine::stSWITCH_t kLightingSwitch = {&ClZuvoZodo::setZuvoLighting, "Failed setZuvoLighting",
                                                        &stAllSettingValue_t::iLightingState, "light switch"};
constexpr ClStateMachine::stSWITCH_t kAntireflectionSwitch = {
    &ClZuvoZodo::setAntireflection, "Failed setAntireflection", &stAllSettingValue_t::iAntireflectionState,
    "antireflection"};

}  // namespace

int ClStateMachine::switchSetting(const stSWITCH_t& which, int on)
{
    unsigned int result[4] = {0, 0, 0, 0};
    if ((ClZuvoZodo::getInstance()->*which.command)(static_cast<unsigned int>(on), result) < 0) {
        LOG_ERROR("%s", which.failure);
        return -1;
    }
    if (m_pSettingBlock != nullptr) {
        m_pSettingBlock->*which.word = on;
    }
    setCameraSetting(which.key, on != 0);
    saveCameraSetting();
    return 0;
}

int ClStateMachine::miniLighting(int on)
{
    return switchSetting(kLightingSwitch, on);
}

int ClStateMachine::miniAntireflection(int on)
{
    return switchSetting(kAntireflectionSwitch, on);
}
