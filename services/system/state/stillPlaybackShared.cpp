// What the SD and USB still playbacks share.
#include "stillPlaybackShared.h"

#include "AbstState.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "miniStateEvents.h"
#include "zuvocamlink.h"

#include <chrono>
#include <mutex>

namespace still_playback {

namespace {

constexpr eCAMLINK_CHANGE_MODE kModeLive = 2;
constexpr std::chrono::milliseconds kSettle{500};

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

}  // namespace

stPLAY_PARAM_t playParams()
{
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    std::lock_guard<std::mutex> lock(machine.m_mtxRequestFields);
    return {machine.m_strPlaybackFilePath, machine.m_iPlaybackFileNumber.load(), machine.m_strPlaybackType};
}

void offerUserActivity()
{
    ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
}

void rotateBack(const char* failure, const state_answer::stSEND_ORIGIN_t& origin)
{
    if (library().setRotationNonStateUpdate(ClStateMachine::s_pInstance->m_pSettingBlock->iRotationState) < 0) {
        logError(origin.function, origin.file, origin.line, "%s", failure);
    }
}

void modeLive(const char* failure, const state_answer::stSEND_ORIGIN_t& origin)
{
    unsigned int answer[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->setChangeMode(kModeLive, answer) != 0) {
        logError(origin.function, origin.file, origin.line, "%s", failure);
    }
}

void leaveForThumbnails(const std::string& result, const char* rotationFailure,
                        const state_answer::stSEND_ORIGIN_t& origin)
{
    state_answer::sendPlaybackNotice(result, origin);
    AbstState::waitBlocking(kSettle);
    library().forcedFunctionStop();
    rotateBack(rotationFailure, origin);
    modeLive("Failed setChangeMode", origin);
}

void refuseCapture(std::string& result, const state_answer::stSEND_ORIGIN_t& origin)
{
    result.clear();
    logDebug(origin.function, origin.file, origin.line, "STILL Failure");
    state_answer::sendOutcomeNotice("still", result, origin);
    state_answer::sendAnswer(state_answer::eANSWER_KEY::StillCapture, state_answer::eANSWER_FORM::Busy, origin);
}

void refuseRecording(std::string& result, const state_answer::stSEND_ORIGIN_t& origin)
{
    logDebug(origin.function, origin.file, origin.line, "Rec Failure");
    result.clear();
    state_answer::sendOutcomeNotice("video", result, origin);
    state_answer::sendAnswer(state_answer::eANSWER_KEY::Record, state_answer::eANSWER_FORM::Busy, origin);
}

void toPlaySelection(const state_answer::stSEND_ORIGIN_t& origin)
{
    rotateBack("Failed setRotation", origin);
    state_answer::sendScreenRequest("play selection", origin);
    AbstState::waitBlocking(kSettle);
    modeLive("Failed setChangeMode", origin);
}

void rotateAndEnd(const state_answer::stSEND_ORIGIN_t& origin)
{
    rotateBack("Failed setRotation", origin);
    modeLive("Failed setChangeMode", origin);
}

void endPlayback(const state_answer::stSEND_ORIGIN_t& origin)
{
    modeLive("failed stop playback sd", origin);
}

void endForStatusChange(const state_answer::stSEND_ORIGIN_t& origin)
{
    library().forcedFunctionStopForPlaybackMode();
    ClStateMachine::s_pInstance->m_pSettingBlock->iPlaybackRotation = 0;
    rotateBack("Failed setRotation", origin);
    modeLive("failed stop playback sd", origin);
}

void stopToThumbnails(const state_answer::stSEND_ORIGIN_t& origin)
{
    library().forcedFunctionStop();
    rotateAndEnd(origin);
}

bool changePicture(bool& playbackReady, int32_t& playbackWaitCount, std::string& result,
                   const std::function<bool()>& play, const state_answer::stSEND_ORIGIN_t& origin)
{
    if (!playbackReady) {
        leaveForThumbnails(result, "Failed setRotationNonStateUpdate", origin);
        return true;
    }
    playbackReady = false;
    playbackWaitCount = kPlaybackWaitTicks;
    result.clear();
    if (play()) {
        return false;
    }
    result = "playback failed";
    leaveForThumbnails(result, "Failed setRotation", origin);
    return true;
}

void keepAwake(int32_t& powerSaveCount)
{
    if (ClStateMachine::s_pInstance->m_pSettingBlock->iLowPowerMode != 0 && --powerSaveCount < 1) {
        powerSaveCount = kPowerSaveTicks;
        offerUserActivity();
    }
}

void countDown(int32_t& powerSaveCount, int32_t& playbackWaitCount, bool& playbackReady)
{
    keepAwake(powerSaveCount);
    if (playbackWaitCount < 1) {
        playbackReady = true;
    } else {
        --playbackWaitCount;
    }
}

}  // namespace still_playback
