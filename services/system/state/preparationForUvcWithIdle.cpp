// The idle step before the USB-video preparation: the freeze released, the audio routed, the camera set-up
// from its idle mode back to mode 2 (its outcome changes nothing); state 24 on the next tick.
#include "preparationForUvcWithIdle.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "miniStateEvents.h"

ClStatePreparationForUvcWithIdle::ClStatePreparationForUvcWithIdle()
{
    m_iStateId = STATE_PREPARATION_FOR_UVC_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStatePreparationForUvcWithIdle::initialize()
{
    LOG_DEBUG("ClStatePreparationForUvcWithIdle");
    ClZuvoFunctionExecution& library = *ClZuvoFunctionExecution::getInstance();
    if (ClStateMachine::s_pInstance->m_pSettingBlock->iFreezeState == 1) {
        ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    if (library.setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
    camera_return::runSetup();
    return AbstState::initialize();
}

AbstState* ClStatePreparationForUvcWithIdle::execute()
{
    return createState(STATE_PREPARATION_FOR_UVC);
}
