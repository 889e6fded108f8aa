// The four LAN action keys of the network connecter: recording, still capture, freeze and rotation, which
// navigate the screen where it shows a choice and are refused on the screen where a function excludes them.
#include "clNetworkConnecter.h"

#include "AbstState.h"
#include "networkHandlerSteps.h"
#include "networkMessageIds.h"
#include "stateAnswer.h"
#include "zuvocamlink.h"

#include <optional>

using namespace network_steps;

namespace {

// The last step of an action key: the user-activity event and the success reply, in the key's order.
// With the reply first, one that cannot be queued ends the key without the event.
int finish(ClReplyEnvelope& env, bool replyFirst)
{
    if (!replyFirst) {
        userActivity();
        return env.succeed();
    }
    if (env.succeed() < 0) {
        return -1;
    }
    userActivity();
    return 0;
}

// A LAN client's record or still key that became no request (it navigated, or the screen refused
// it): lanward, which waits for the action's verdict after the reply, is answered busy at once, behind
// the reply. The remote's keys have no reply and no verdict.
int withoutVerdict(const ClReplyEnvelope& env, int replied, state_answer::eANSWER_KEY key)
{
    if (replied == 0 && env.fromOwnService()) {
        state_answer::sendAnswer(key, state_answer::eANSWER_FORM::Busy, STATE_SEND_ORIGIN);
    }
    return replied;
}

// In the region choice, a menu, the play selection or the thumbnails the key navigates the screen
// instead of acting: the handler's result then; nothing while the action goes on. Only a key that
// answers first counts the region choice as activity.
std::optional<int> navigate(ClReplyEnvelope& env, int state, const char* direction, bool replyFirst)
{
    if (state == STATE_DESTINATION) {
        navigationKey(env, __LINE__, direction);
        return replyFirst ? finish(env, true) : env.succeed();
    }
    if (screenNavigates()) {
        navigationKey(env, __LINE__, direction);
        return finish(env, replyFirst);
    }
    return std::nullopt;
}

// "Invalid Parameter : " with the rotation-angle setting, the rotation's refusal text.
std::string invalidRotation()
{
    return "Invalid Parameter : " + std::to_string(settings().iRotationAngleState);
}

// During a comparison with the live picture the rotation turns the comparison view by a half turn.
void turnComparisonView(const ClReplyEnvelope& env)
{
    int32_t& rotation = settings().iPlaybackRotation;
    if (rotation != 0 && rotation != 180) {
        return;
    }
    unsigned int result[4] = {0, 0, 0, 0};
    const eCAMLINK_ROTATE code = rotation == 0 ? 0 : 2;
    if (ClZuvoZodo::getInstance()->setRotate(code, result) < 0) {
        // The view did not turn: the stored angle stays, so the next command turns it the right way.
        env.error(__LINE__, "Failed setRotate");
        return;
    }
    rotation = rotation == 0 ? 180 : 0;
}

}  // namespace

// Record: "start", "stop" or "action" become the recording requests that the current state serves.
int clNetworkConnecter::ON_IPC_NETWORK_RECORDING_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_RECORDING_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        if (!env.command().is_string()) {
            env.irregular(__LINE__);
        }
        const std::string word = env.command().get<std::string>();
        constexpr auto kRecord = state_answer::eANSWER_KEY::Record;
        if (const std::optional<int> navigated = navigate(env, state, "down", true)) {
            return withoutVerdict(env, *navigated, kRecord);
        }
        const stAllSettingValue_t& s = settings();
        if (s.iHighlightState == 1 || s.iMaskState == 1 || comparisonShown() || s.iMicroscopeState == 1 ||
            s.iSwitchInputState == 11) {
            refusedOnScreen(env, __LINE__, "video");
            return withoutVerdict(env, finish(env, true), kRecord);
        }
        env.check(__LINE__, withLibrary([&](ClZuvoFunctionExecution& fe) { return fe.actRecording(word); }),
                  "Failed actRecording", "Failed actRecording : ");
        return finish(env, true);
    });
}

// Still capture: "action" becomes the capture request.
int clNetworkConnecter::ON_IPC_NETWORK_CAPTURE_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_CAPTURE_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        if (!env.command().is_string()) {
            env.irregular(__LINE__);
        }
        if (env.command() != "action") {
            return env.refuseOwnOnly(__LINE__, env.irregularText());
        }
        constexpr auto kStill = state_answer::eANSWER_KEY::StillCapture;
        if (const std::optional<int> navigated = navigate(env, state, "up", false)) {
            return withoutVerdict(env, *navigated, kStill);
        }
        if (comparisonShown() || settings().iSwitchInputState == 11) {
            refusedOnScreen(env, __LINE__, "still");
            return withoutVerdict(env, finish(env, false), kStill);
        }
        env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.actCapture(0); }),
                  "Failed actCapture", "Failed actCapture : ");
        return finish(env, false);
    });
}

// Freeze: a number freezes (1) or releases (0), "action" toggles.
int clNetworkConnecter::ON_IPC_NETWORK_FREEZE_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_FREEZE_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        const int value = numberOrAction(env, __LINE__);
        if (const std::optional<int> navigated = navigate(env, state, "right", false)) {
            return *navigated;
        }
        const stAllSettingValue_t& s = settings();
        bool act = false;
        if (s.iSwitchInputState == 7 || s.iSwitchInputState == 8 || s.iSwitchInputState == 9 ||
            s.iSwitchInputState == 11) {
            refusedOnScreen(env, __LINE__, "freeze");
        } else if (s.iSwitchInputState != 0) {
            // Another picture source (the external input): nothing to freeze, nothing to tell.
        } else if (comparisonShown() ? s.iComparePictureFile == 1 : s.iUvcModeState != 1) {
            act = true;
        } else {
            refusedOnScreen(env, __LINE__, "freeze");
        }
        if (act) {
            env.check(__LINE__, withLibrary([value](ClZuvoFunctionExecution& fe) { return fe.actFreeze(value); }),
                      "Failed actFreeze", "Failed actFreeze : ");
        }
        return finish(env, false);
    });
}

// Rotation: a number asks for that angle, a string steps to the next one.
int clNetworkConnecter::ON_IPC_NETWORK_ROTATION_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_ROTATION_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const int state = stateId();
        if (noCurrentState()) {
            return env.busy(__LINE__);
        }
        const Json& command = env.command();
        int value = -1;
        if (command.is_number()) {
            value = am::json::intValue(command);
        } else if (!command.is_string()) {
            return env.refuseOwnOnly(__LINE__, env.irregularText());
        }
        if (const std::optional<int> navigated = navigate(env, state, "left", false)) {
            return *navigated;
        }
        const stAllSettingValue_t& s = settings();
        if (s.iFreezeState == 1) {
            env.error(__LINE__, "running freeze");
            env.refuse(__LINE__, invalidRotation());
        }
        if (s.iMicroscopeState == 1) {
            refusedOnScreen(env, __LINE__, "rotation");
        } else if (comparisonShown()) {
            if (s.iComparePictureFile == 1) {
                turnComparisonView(env);
            } else {
                refusedOnScreen(env, __LINE__, "rotation");
            }
        } else if (state == STATE_CAMERA || state == STATE_STILL_PLAYBACK_SD || state == STATE_STILL_PLAYBACK_USB) {
            const bool camera = state == STATE_CAMERA;
            const int result = withLibrary([camera, value](ClZuvoFunctionExecution& fe) {
                return camera ? fe.setRotation(value) : fe.setRotationStill(value);
            });
            if (result < 0) {
                env.error(__LINE__, camera ? "Failed setRotation" : "Failed setRotationStill");
                env.error(__LINE__, invalidRotation());
                env.refuse(__LINE__, invalidRotation());
            }
        } else {
            refusedOnScreen(env, __LINE__, "rotation");
            env.error(__LINE__, invalidRotation());
            env.refuse(__LINE__, invalidRotation());
        }
        return finish(env, false);
    });
}
