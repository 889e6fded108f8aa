// The whiteboard: entry words, function stop, the whiteboard scene, the source outputs, "switch input" ok; its judge.
#include "whiteboard.h"

#include "ClGpioCore.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "mediaScreenJudge.h"
#include "requestWords.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stateWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;

void cameraLive(ClStateWhiteboard&, const stSEND_ORIGIN_t& origin)
{
    state_answer::sendScreenRequest("camera live", origin);
}

const auto kJudge = mediaScreenRows<ClStateWhiteboard>(cameraLive, cameraLive, cameraLive);

// The whiteboard is the picture source (11); the camera output words on.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iSwitchInputState, 11}, {&S::iRecordState, 0},        {&S::iMassStorageState, 0},
    {&S::iUvcModeState, 0},      {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},
    {&S::iPlaybackLastTime, 0},  {&S::iStillCapturedState, 0}, {&S::iCameraOutputState, 1},
    {&S::iScreenOutputState, 1},
};

struct stSOURCE_OUTPUT_t {
    int port;
    eGPIO_LEVEL level;
};
const stSOURCE_OUTPUT_t kSourceOutputs[] = {{452, GPIO_LEVEL_HIGH}, {451, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}};

}  // namespace

ClStateWhiteboard::ClStateWhiteboard()
{
    m_iStateId = STATE_WHITEBOARD;
    writeSettingWords(kEntryWords);
    // A cable or card change from before the whiteboard has no effect here.
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

int ClStateWhiteboard::initialize()
{
    LOG_DEBUG("ClStateWhiteboard");
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
    // A screen message that cannot be queued is logged and the entry goes on: stopping the hub's
    // loop for it would leave the device without a state.
    state_answer::sendScreenRequest("whiteboard", STATE_SEND_ORIGIN);
    for (const auto& output : kSourceOutputs) {
        ClGpioCore port(output.port, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
        port << output.level;
    }
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateWhiteboard::execute()
{
    return judgeNextStateTransition();
}

AbstState* ClStateWhiteboard::judgeNextStateTransition()
{
    return judgeByRows(*this, kJudge.data(), kJudge.size(), STATE_SEND_ORIGIN);
}
