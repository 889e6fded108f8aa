// What the SD and USB still playbacks share.
#include "stillPlaybackShared.h"

#include "AbstState.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "requestWords.h"
#include "stateWords.h"
#include "zuvocamlink.h"

#include <chrono>

namespace still_playback {

namespace {

// Holds the flow that the SD and USB still states run through: settings at entry, the tick, the
// picture change and the ways out. playbackTick() reports the start once, then counts down and
// calls the state's own judge, whose rows lead back to the functions here. The states own the
// stPLAYBACK_MEMBERS_t and pass it in; the other shared data is the settings block of
// ClStateMachine. Log lines carry the caller's origin, so they point at the state and not at this
// code.
constexpr std::chrono::milliseconds kSettle{500};

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

}  // namespace

bool runCameraSteps(const stCAMERA_STEP_t* steps, size_t count, const state_answer::stSEND_ORIGIN_t& origin)
{
    // One answer area serves the whole run and is not cleared between steps, so a step may find
    // what an earlier one left in it.
    unsigned int answer[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const int result = steps[i].run(answer);
        // A result of 1 fails a step with nonZeroFails set but passes one without it; -1 fails
        // both kinds.
        if (steps[i].nonZeroFails ? result != 0 : result < 0) {
            logError(origin.function, origin.file, origin.line, "%s", steps[i].failureText);
            return false;
        }
    }
    return true;
}

// The notice goes out first, so the 500 ms wait falls between telling the screen and stopping the
// playback. This runs inside the tick, which is held up for that time.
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
    // Emptied before the notice is sent, because the notice carries this same string.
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

// Judge rows cannot choose between two successors, so both failing paths do the clean-up here and
// set m_bBackToThumbnails for judgePlayback() to read.
void changePicture(stPLAYBACK_MEMBERS_t& m, const std::function<bool()>& play,
                   const state_answer::stSEND_ORIGIN_t& origin)
{
    if (!m.m_bPlaybackReady) {
        leaveForThumbnails(m.m_strPlaybackResult, "Failed setRotationNonStateUpdate", origin);
        m.m_bBackToThumbnails = true;
        return;
    }
    // Reset before play() runs, so the new picture has to earn its readiness by its own report or
    // its own 30 ticks, not by those of the picture before it.
    m.m_bPlaybackReady = false;
    m.m_iPlaybackWaitCount = kPlaybackWaitTicks;
    m.m_strPlaybackResult.clear();
    if (!play()) {
        m.m_strPlaybackResult = "playback failed";
        leaveForThumbnails(m.m_strPlaybackResult, "Failed setRotation", origin);
        m.m_bBackToThumbnails = true;
        return;
    }
    // Reached only when the new picture was accepted; the failing paths return without this
    // answer.
    state_answer::sendOwedAnswer(state_answer::eANSWER_KEY::SwitchInput, state_answer::eANSWER_FORM::Ok, origin);
}

void keepAwake(int32_t& powerSaveCount)
{
    // The && keeps the count still while iLowPowerMode is 0. With it set, the count goes from 6000
    // to 0 in 6000 ticks, and the tick that reaches 0 sends the event and restores 6000.
    if (ClStateMachine::s_pInstance->m_pSettingBlock->iLowPowerMode != 0 && --powerSaveCount < 1) {
        powerSaveCount = kPowerSaveTicks;
        offerUserActivity();
    }
}

void enterPlayback(int32_t switchInput, int32_t compareSelect)
{
    using S = stAllSettingValue_t;
    const stSETTING_WORD_t words[] = {
        {&S::iRecordState, 0},      {&S::iSwitchInputState, switchInput}, {&S::iCameraOutputState, 0},
        {&S::iMassStorageState, 0}, {&S::iUvcModeState, 0},               {&S::iScreenOutputState, 0},
        {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},             {&S::iPlaybackLastTime, 0},
        {&S::iStillCapturedState, 0}, {&S::iCompareSelect, compareSelect},
    };
    writeSettingWords(words);
    // Without this, a status change left over from before the entry could match the
    // REQ_STATUS_CHANGED row at the first judge and end the playback.
    ClStateMachine::setRequest(request_words::REQ_STATUS_CHANGED, 0, 0);
}

playback_media::eMOUNT_t checkMountLogged(const char* mountPoint, const state_answer::stSEND_ORIGIN_t& origin)
{
    const playback_media::eMOUNT_t mount = playback_media::checkMount(mountPoint);
    if (mount == playback_media::eMOUNT_t::NotStarted) {
        logError(origin.function, origin.file, origin.line, "error:%s",
                 playback_media::mountCheckText(mountPoint).c_str());
    } else if (mount == playback_media::eMOUNT_t::NotMounted) {
        logError(origin.function, origin.file, origin.line, "Path does not exist");
    }
    return mount;
}

// The first tick returns before the judge, so requests are looked at from the second tick on, once
// the start has been reported.
AbstState* playbackTick(AbstState& state, stPLAYBACK_MEMBERS_t& m, const char* successText, const char* failureText,
                        const state_answer::stSEND_ORIGIN_t& origin)
{
    if (!m.m_bStartHandled) {
        // Set before either branch, so the report is made once whatever the outcome.
        m.m_bStartHandled = true;
        if (m.m_bPlaybackStarted) {
            logDebug(origin.function, origin.file, origin.line, "%s", successText);
            // The picture source is the playback now: a "switch input" to it is done.
            state_answer::sendOwedAnswer(state_answer::eANSWER_KEY::SwitchInput, state_answer::eANSWER_FORM::Ok, origin);
            offerUserActivity();
            return nullptr;
        }
        logError(origin.function, origin.file, origin.line, "%s", failureText);
        leaveForThumbnails(m.m_strPlaybackResult, "Failed setRotation", origin);
        return state.createState(STATE_THUMBNAIL);
    }
    keepAwake(m.m_iPowerSaveCount);
    // After entry, ticks 2 to 31 bring the count from 30 to 0 and tick 32 sets the readiness. The
    // judge runs after this, so a pick on tick 32 is already accepted.
    if (m.m_iPlaybackWaitCount < 1) {
        m.m_bPlaybackReady = true;
    } else {
        --m.m_iPlaybackWaitCount;
    }
    return state.judgeNextStateTransition();
}

}  // namespace still_playback
