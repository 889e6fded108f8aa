// What the SD playback states do alike: the pick's copy, rotation and live mode back, the keep-awake.
#include "playbackSteps.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "miniStateEvents.h"
#include "zuvocamlink.h"

#include <mutex>

namespace playback_steps {

namespace {

constexpr eCAMLINK_CHANGE_MODE kModeLive = 2;

}  // namespace

stPLAY_PARAM_t playParams()
{
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    // Path, number and type are read under one lock so that they belong to the same pick. The
    // returned struct is filled before the lock is released, so the caller can use its copy
    // without locking.
    std::lock_guard<std::mutex> lock(machine.m_mtxRequestFields);
    return {machine.m_strPlaybackFilePath, machine.m_iPlaybackFileNumber.load(), machine.m_strPlaybackType};
}

void rotateBack(const char* failure, const state_answer::stSEND_ORIGIN_t& origin)
{
    const int32_t rotation = ClStateMachine::s_pInstance->m_pSettingBlock->iRotationState;
    // Only a negative result counts as a failure here, while modeLive() takes any result other
    // than 0 as one.
    if (ClZuvoFunctionExecution::getInstance()->setRotationNonStateUpdate(rotation) < 0) {
        logError(origin.function, origin.file, origin.line, "%s", failure);
    }
}

void modeLive(const char* failure, const state_answer::stSEND_ORIGIN_t& origin)
{
    // The call needs room for its answer words, but only its result is looked at.
    unsigned int answer[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->setChangeMode(kModeLive, answer) != 0) {
        logError(origin.function, origin.file, origin.line, "%s", failure);
    }
}

void offerUserActivity()
{
    ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
}

}  // namespace playback_steps
