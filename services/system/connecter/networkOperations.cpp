// The network connecter's operations carried out at once: zoom and focus, menu and enter keys, light,
// anti-reflection and brightness, power, switch input and auto lock.
#include "clNetworkConnecter.h"

#include "AbstState.h"
#include "networkHandlerSteps.h"
#include "networkMessageIds.h"

#include <optional>
#include <utility>

using namespace network_steps;

namespace {

// What a zoom or focus request asks of its operation: the value and the word.
using stMOVE_t = connecter_reader::stLENS_MOVE_t;

// The words a string may be and what each gives.
struct stWORD_VALUE_t {
    const char* word;
    int value;
};

template <std::size_t N>
std::optional<int> valueOfWord(const Json& command, const stWORD_VALUE_t (&table)[N])
{
    if (command.is_string()) {
        for (const auto& row : table) {
            if (command == row.word) {
                return row.value;
            }
        }
    }
    return std::nullopt;
}

std::optional<stMOVE_t> zoomMove(const Json& command)
{
    return connecter_reader::zoomMove(command, nullptr);
}

// "focus": "stop", "action" or "af area", or an object whose first number among "far", "near",
// "direct" and "autofocus mode" decides.
std::optional<stMOVE_t> focusMove(const Json& command)
{
    if (command.is_string()) {
        for (const char* word : {"stop", "action", "af area"}) {
            if (command == word) {
                return stMOVE_t{-1, word};
            }
        }
        return std::nullopt;
    }
    for (const char* word : {"far", "near", "direct", "autofocus mode"}) {
        if (const std::optional<int> value = connecter_reader::numberMember(command, word)) {
            return stMOVE_t{*value, word};
        }
    }
    return std::nullopt;
}

const stWORD_VALUE_t kBrightnessWords[] = {{"down", -1}, {"up", -2}, {"default", 7}};

// The words of "switch input" and their eSWITCH_INPUT codes, in the order they are compared.
const stWORD_VALUE_t kSwitchInputWords[] = {
    {"camera", 0}, {"rgb", 3}, {"hdmi1", 1}, {"hdmi2", 2}, {"ext_input", 5}, {"play_selection_screen", 6},
    {"usb_still_playback", 7}, {"sd_still_playback", 8}, {"sd_video_playback", 9},
};

// Zoom and focus: the same steps around their own reading of the request and their operation.
int moveLens(ClReplyEnvelope& env, std::optional<stMOVE_t> (*read)(const Json&),
             int (ClZuvoFunctionExecution::*operation)(int, std::string), const char* logText, const char* message)
{
    const int state = stateId();
    if (noCurrentState()) {
        return env.busy(__LINE__);
    }
    const std::optional<stMOVE_t> move = read(env.command());
    if (!move) {
        env.irregular(__LINE__);
    }
    // Only a well-formed request meets the region choice as busy.
    if (state == STATE_DESTINATION) {
        return env.busy(__LINE__);
    }
    env.check(__LINE__,
              withLibrary([&](ClZuvoFunctionExecution& fe) { return (fe.*operation)(move->first, move->second); }),
              logText, message);
    userActivity();
    return env.succeed();
}

// Light and anti-reflection: a number or "action" to the operation, no state checks.
int switchOver(ClReplyEnvelope& env, int (ClZuvoFunctionExecution::*operation)(int), const char* logText,
               const char* message)
{
    const int value = numberOrAction(env, __LINE__);
    env.check(__LINE__, withLibrary([&](ClZuvoFunctionExecution& fe) { return (fe.*operation)(value); }), logText,
              message);
    return env.succeed();
}

}  // namespace

// Zoom from a LAN client or the remote's keys; only a LAN client hears of it, success or error.
int clNetworkConnecter::ON_IPC_NETWORK_ZOOM_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_ZOOM_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        return moveLens(env, zoomMove, &ClZuvoFunctionExecution::actZoom, "Failed actZoom", "Failed actZoom : ");
    });
}

// Focus from a LAN client or the remote's keys; a failure is answered to either.
int clNetworkConnecter::ON_IPC_NETWORK_FOCUS_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_FOCUS_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        return moveLens(env, focusMove, &ClZuvoFunctionExecution::actFocus, "Failed actFocus", "Failed actFocus : ");
    });
}

// The remote's menu key: the screen service opens its main menu.
int clNetworkConnecter::ON_IPC_NETWORK_MENU_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_MENU_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState() || state == STATE_DESTINATION) {
            return env.busy(__LINE__);
        }
        if (env.command() != "action") {
            env.irregular(__LINE__);
        }
        env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.setMenuState(); }),
                  "Failed setMenuState", "Failed setMenuState");
        userActivity();
        return env.succeed();
    });
}

// The remote's enter key, which also confirms the region choice of the first start.
int clNetworkConnecter::ON_IPC_NETWORK_ENTER_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_ENTER_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        if (env.command() != "action") {
            env.irregular(__LINE__);
        }
        env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.setEnterNotify(); }),
                  "Failed setEnterNotify", "Failed setEnterNotify");
        if (state != STATE_DESTINATION) {
            userActivity();
        }
        return env.succeed();
    });
}

// Document light: on (1), off (0), any other number or "action" toggles.
int clNetworkConnecter::ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_LIGHTINGSWITCH_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        return switchOver(env, &ClZuvoFunctionExecution::actSwitchingLED, "Failed actSwitchingLED",
                          "Failed actSwitchingLED : ");
    });
}

// Anti-reflection: the values of the light switch; every sender is answered.
int clNetworkConnecter::ON_IPC_NETWORK_ANTIREFLECTION_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_ANTIREFLECTION_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        return switchOver(env, &ClZuvoFunctionExecution::setAntiReflection, "Failed setAntiReflection",
                          "Failed setAntiReflection : ");
    });
}

// Brightness: a value 0 to 18, one step "down" or "up", or the "default" 7; on the camera picture only.
int clNetworkConnecter::ON_IPC_NETWORK_APATURE_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_APATURE_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        const Json& command = env.command();
        std::optional<int> value = valueOfWord(command, kBrightnessWords);
        if (command.is_number()) {
            value = am::json::intValue(command);
        }
        if (!value) {
            env.irregular(__LINE__);
        }
        if (state == STATE_DESTINATION) {
            return env.busy(__LINE__);
        }
        const stAllSettingValue_t& s = settings();
        if (s.iRecordState == 2) {
            env.warn(__LINE__, "recording ready");
            env.refuse(__LINE__, "Failed setBrightness : ");
        }
        const int32_t input = s.iSwitchInputState;
        if (input == 0) {
            const int brightness = *value;
            env.check(__LINE__,
                      withLibrary([brightness](ClZuvoFunctionExecution& fe) { return fe.setBrightness(brightness); }),
                      "Failed setBrightness", "Failed setBrightness : ");
        } else if (input == 7 || input == 8 || input == 9) {
            refusedOnScreen(env, __LINE__, "brightness");
            env.error(__LINE__, "Failed setBrightness");
            env.refuse(__LINE__, "Failed setBrightness : ");
        } else if (input == 11) {
            refusedOnScreen(env, __LINE__, "brightness");
        }
        // On the external input, the play selection and the thumbnails there is nothing to set.
        userActivity();
        return env.succeed();
    });
}

// Power: 0, "off" and "action" put the device into standby; 1 leaves it on.
int clNetworkConnecter::ON_IPC_NETWORK_POWER_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_POWER_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        const Json& command = env.command();
        bool off = false;
        if (command.is_number()) {
            const int value = am::json::intValue(command);
            if (value != 0 && value != 1) {
                env.irregular(__LINE__);
            }
            off = value == 0;
        } else if (command == "off" || command == "action") {
            off = true;
        } else {
            env.irregular(__LINE__);
        }
        if (off) {
            // Holds this thread for at least a second: the network service is not polled meanwhile.
            env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.actPowerOff(); }),
                      "Failed setPowerOff", "Failed setPowerOff : ");
        }
        return env.succeed();
    });
}

// Switch input: the picture source or screen the word names becomes a request of the current state.
int clNetworkConnecter::ON_IPC_NETWORK_SWITCHINPUT_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_SWITCHINPUT_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        const std::optional<int> input = valueOfWord(env.command(), kSwitchInputWords);
        if (!input) {
            env.irregular(__LINE__);
        }
        if (state == STATE_DESTINATION) {
            return env.busy(__LINE__);
        }
        if (settings().iRecordState == 2) {
            env.warn(__LINE__, "recording ready");
            env.refuse(__LINE__, "Failed setSwitchInput");
        }
        const int code = *input;
        env.check(__LINE__, withLibrary([code](ClZuvoFunctionExecution& fe) { return fe.setSwitchInput(code); }),
                  "failed changeSwitchInput()", "Failed setSwitchInput");
        userActivity();
        return env.succeed();
    });
}

// Auto lock: "lock".
int clNetworkConnecter::ON_IPC_NETWORK_AUTO_LOCK_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_AUTO_LOCK_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        if (env.command() != "lock") {
            env.irregular(__LINE__);
        }
        env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.setAutoLockState("lock"); }),
                  "failed setAutoLockState()", "Failed setAutoLockState");
        return env.succeed();
    });
}
