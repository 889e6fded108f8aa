// What the camera return states with idle share: their entry words, the camera set-up and its answer.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"

namespace camera_return {

// The constructors' words: not recording, camera picture not on the output, the mode words 0.
void resetModeWords();
// The set-up through the camera's idle mode back to its live mode; false at the first step that
// fails (logged with its text), the later steps not sent.
bool runSetup();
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
