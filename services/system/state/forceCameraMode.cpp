// Forced return to the camera: entry words, function stop, audio, every set-up step, the resolution request.
#include "forceCameraMode.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "camera.h"
#include "cameraReturn.h"
#include "requestWords.h"

using namespace request_words;

// Applies the live-camera configuration again and hands over to the resolution decision. The
// constructor writes the live-camera words; initialize stops the running function, sets the audio,
// runs the set-up steps and then asks for a resolution change. An audio failure is logged without
// stopping the sequence.
ClStateForceCamera::ClStateForceCamera()
{
    m_iStateId = STATE_FORCE_CAMERA;
    writeLiveCameraWords();
}

int ClStateForceCamera::initialize()
{
    LOG_DEBUG("ClForceStateCamera");
    ClZuvoFunctionExecution& library = *ClZuvoFunctionExecution::getInstance();
    library.setMenuDisplayState("off");
    library.forcedFunctionStop();
    if (library.setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
    camera_return::runEverySetupStep();
    library.requestResolutionChange();
    return AbstState::initialize();
}

AbstState* ClStateForceCamera::execute()
{
    // Until the resolution request is set, each tick returns nullptr and the state stays. No other
    // request is looked at here.
    if (!ClStateMachine::isRequestSet(REQ_RESOLUTION_CHANGE, 0)) {
        return nullptr;
    }
    // Cleared before the next state is made, so the same request is not still pending there.
    ClStateMachine::setRequest(REQ_RESOLUTION_CHANGE, 0, 0);
    return createState(STATE_JUDGE_RESOLUTION_SWITCHING);
}
