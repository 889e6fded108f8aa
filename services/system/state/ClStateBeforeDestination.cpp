// First state of the very first start: camera picture lines, the SD card, no camera.json, the announcement.
#include "ClStateBeforeDestination.h"

#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "startupSteps.h"

int ClStateBeforeDestination::initialize()
{
    LOG_DEBUG("ClStateBeforeDestination");
    startup_steps::selectCameraPicture();
    startup_steps::mountSdCard();
    // The default put in place for this start goes, so a start that ends before the choice asks again.
    if (ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance()) {
        library->removeCameraJsonFile();
    }
    startup_steps::applyStoredSettings();
    if (!sendSharedMemoryAnnouncement()) {
        return -1;
    }
    return AbstState::initialize();
}

AbstState* ClStateBeforeDestination::execute()
{
    return createState(STATE_DESTINATION);
}
