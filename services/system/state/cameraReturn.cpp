// What the states with an idle set-up share: their entry words, the camera set-up and its answer.
#include "cameraReturn.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "stateWords.h"
#include "transitionalJudge.h"
#include "zuvocamlink.h"

namespace camera_return {

namespace {

constexpr unsigned int kModeIdle = 1;
constexpr unsigned int kModeLive = 2;

// One set-up step: its command, whether any non-zero result fails it (else only a negative one)
// and its error text (null: none of its own).
struct stSETUP_STEP_t {
    int (*run)(const stSETUP_FORM_t& form, unsigned int* words);
    bool nonZeroFails;
    const char* failureText;
};

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

const stSETUP_STEP_t kSetup[] = {
    {[](const stSETUP_FORM_t&, unsigned int* w) { return camera().setChangeMode(kModeIdle, w); }, true, "Failed setChangeMode"},
    {[](const stSETUP_FORM_t&, unsigned int* w) { return library().updateVideoRecordingSetting(w); }, false,
     "Failed updateVideoRecordingSetting"},
    {[](const stSETUP_FORM_t& f, unsigned int* w) { return camera().setZuvoRgbInputSwitching(f.rgbInput, w); }, true, "Failed setZuvoRgbInputSwitching"},
    {[](const stSETUP_FORM_t&, unsigned int* w) { return camera().setZuvoHdmiComnandUsecase480p(0, w); }, false,
     "Failed setZuvoHdmiComnandUsecase480p"},
    {[](const stSETUP_FORM_t&, unsigned int* w) { return library().setAspectRatioForSwitchInput(w); }, true,
     "Failed setAspectRatioForSwitchInput()"},
    {[](const stSETUP_FORM_t&, unsigned int* w) { return camera().setPreviewConfInputSize(0, w); }, true, "Failed setPreviewConfInputSize"},
    // The rotation as it is at this step.
    {[](const stSETUP_FORM_t&, unsigned int*) {
         return library().setRotationNonStateUpdate(ClStateMachine::s_pInstance->m_pSettingBlock->iRotationState);
     },
     false, "Failed setRotation"},
    {[](const stSETUP_FORM_t&, unsigned int* w) { return camera().setChangeMode(kModeLive, w); }, true, nullptr},
};

// Not recording, the camera picture not on the output, the mode words 0.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0},      {&S::iCameraOutputState, 0}, {&S::iMassStorageState, 0},
    {&S::iUvcModeState, 0},     {&S::iScreenOutputState, 0}, {&S::iMoviePlaybackState, 0},
    {&S::iPlaybackTime, 0},     {&S::iPlaybackLastTime, 0},  {&S::iStillCapturedState, 0},
};

constexpr size_t kSetupSteps = sizeof(kSetup) / sizeof(kSetup[0]);
// The steps between the idle mode and the video settings and the live mode.
constexpr size_t kResetupFirst = 2;
constexpr size_t kResetupEnd = kSetupSteps - 1;

// Steps [first, end) for the form; stopAtFailure: the first failing step ends the run. A failing
// step's text is logged as origin's line: the state that runs the set-up.
bool runSteps(size_t first, size_t end, bool stopAtFailure, const stSETUP_FORM_t& form,
              const state_answer::stSEND_ORIGIN_t& origin)
{
    unsigned int words[4] = {0, 0, 0, 0};
    bool succeeded = true;
    for (size_t i = first; i < end; ++i) {
        const stSETUP_STEP_t& step = kSetup[i];
        const int result = step.run(form, words);
        if (step.nonZeroFails ? result != 0 : result < 0) {
            if (step.failureText != nullptr) {
                logError(origin.function, origin.file, origin.line, "%s", step.failureText);
            }
            succeeded = false;
            if (stopAtFailure) {
                return false;
            }
        }
    }
    return succeeded;
}

}  // namespace

void resetModeWords()
{
    writeSettingWords(kEntryWords);
}

void resetUvcModeWords()
{
    writeSettingWords(kEntryWords);
    ClStateMachine::s_pInstance->m_pSettingBlock->iUvcModeState = 1;
}

bool runSetup(const stSETUP_FORM_t& form, const state_answer::stSEND_ORIGIN_t& origin)
{
    // The last step takes the camera out of its idle mode.
    return runSteps(0, kSetupSteps - (form.endInLiveMode ? 0 : 1), true, form, origin);
}

bool runSetup()
{
    return runSetup(kCameraSetup, STATE_SEND_ORIGIN);
}

bool runResetup()
{
    return runSteps(kResetupFirst, kResetupEnd, true, kCameraSetup, STATE_SEND_ORIGIN);
}

void runEverySetupStep()
{
    runSteps(0, kSetupSteps, false, kCameraSetup, STATE_SEND_ORIGIN);
}

void answerSetup(bool succeeded, const char* failureText, const state_answer::stSEND_ORIGIN_t& origin)
{
    using state_answer::eANSWER_FORM;
    using state_answer::eANSWER_KEY;
    if (succeeded) {
        state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, origin);
        return;
    }
    logError(origin.function, origin.file, origin.line, "%s", failureText);
    unsigned int words[4] = {0, 0, 0, 0};
    if (camera().setChangeMode(kModeLive, words) != 0) {
        logError(origin.function, origin.file, origin.line, "Failed setChangeMode");
    }
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy, origin);
}

const stIDLE_TRANSITION_t& idleTransitionOf(int stateId)
{
    for (const auto& transition : kIdleTransitions) {
        if (transition.stateId == stateId) {
            return transition;
        }
    }
    return kIdleTransitions[0];
}

AbstState* finishIdleTransition(AbstState& state, const stIDLE_TRANSITION_t& transition, bool succeeded,
                                const state_answer::stSEND_ORIGIN_t& origin)
{
    answerSetup(succeeded, transition.failureText, origin);
    judgeTransitionalRequests(state, origin, transition.judge);
    return state.createState(transition.nextId);
}

}  // namespace camera_return

AbstStateCameraReturn::AbstStateCameraReturn(const stRETURN_FORM_t& form) : m_form(form)
{
    m_iStateId = form.stateId;
    camera_return::resetModeWords();
}

int AbstStateCameraReturn::initialize()
{
    LOG_DEBUG("%s", m_form.name);
    m_IsSetupSucceeded = m_form.setup();
    return AbstState::initialize();
}

AbstState* AbstStateCameraReturn::execute()
{
    camera_return::answerSetup(m_IsSetupSucceeded, m_form.failureText, STATE_SEND_ORIGIN);
    judgeNextStateTransition();
    return createState(m_form.nextId);
}

AbstState* AbstStateCameraReturn::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN);
}
