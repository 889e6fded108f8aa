// What the states with an idle set-up share (camera return, external input and back): their entry words,
// the camera set-up and its answer.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "transitionalJudge.h"

namespace camera_return {

// How a set-up differs by the picture source it prepares.
struct stSETUP_FORM_t {
    unsigned int rgbInput;  // the RGB-input switching word: 0 the camera, 1 the external input
    bool endInLiveMode;     // false: the camera is left in its idle mode for the state that follows
};
constexpr stSETUP_FORM_t kCameraSetup{0, true};

// The constructors' words (of the input and resolution states too): not recording, camera picture not on
// the output, the mode words 0.
void resetModeWords();
// The same words for the USB-video states, with iUvcModeState 1.
void resetUvcModeWords();
// The set-up through the camera's idle mode back to its live mode; false at the first step that
// fails (logged with its text), the later steps not sent.
bool runSetup();
// The same for a picture source's form (back to the live mode unless the form says not), a failing
// step's text logged as origin's line (the state's initialize()).
bool runSetup(const stSETUP_FORM_t& form, const state_answer::stSEND_ORIGIN_t& origin);
// The set-up without the idle mode, the video settings and the live mode (the input path, geometry
// and rotation alone); as runSetup.
bool runResetup();
// Every step of the set-up whatever the steps before it gave, each failure logged with its text.
void runEverySetupStep();
// A failed set-up: failureText logged, the live mode sent once more, "switch input" busy; else
// "switch input" ok.
void answerSetup(bool succeeded, const char* failureText, const state_answer::stSEND_ORIGIN_t& origin);

// What tells the camera return states apart.
struct stRETURN_FORM_t {
    int stateId;
    const char* name;         // logged on entry
    const char* failureText;  // logged by the answer to a failed set-up
    bool (*setup)();
    int nextId;
};

// The idle transitions to and from the external input: how they differ, side by side.
struct stIDLE_TRANSITION_t {
    int stateId;
    const char* debugText;  // initialize()'s first line
    stSETUP_FORM_t setup;
    const char* failureText;  // execute()'s line after a failed set-up
    eBUSY_JUDGE judge;
    int nextId;
};
inline constexpr stIDLE_TRANSITION_t kIdleTransitions[] = {
    {STATE_EXT_INPUT_WITH_IDLE, "ClStateExtInputWithIdle", {1, true}, "failed ClStateExtInputWithIdle",
     eBUSY_JUDGE::CameraReturn, STATE_EXT_INPUT},
    {STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE, "ClStateFromeHdmiInToCameraWithIdle", {0, false},
     "failed Change Resolution Switching", eBUSY_JUDGE::FromHdmiIn, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION},
};
// The row of a state id (one of the table's).
const stIDLE_TRANSITION_t& idleTransitionOf(int stateId);

// An idle transition's one tick: the set-up's answer, its busy judge once, then its next state.
AbstState* finishIdleTransition(AbstState& state, const stIDLE_TRANSITION_t& transition, bool succeeded,
                                const state_answer::stSEND_ORIGIN_t& origin);

}  // namespace camera_return

// A camera return state: its set-up on entry; on the next tick its answer, one call of the transitional
// judge and the state it leads to.
class AbstStateCameraReturn : public AbstState {
public:
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

protected:
    using stRETURN_FORM_t = camera_return::stRETURN_FORM_t;
    // form: static, it outlives the state.
    explicit AbstStateCameraReturn(const stRETURN_FORM_t& form);

    bool m_IsSetupSucceeded = true;
    const stRETURN_FORM_t& m_form;
};
