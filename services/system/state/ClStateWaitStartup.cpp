// First state of a normal start: "/run/usb", the SD card, the stored settings, the announcement, autorun.
#include "ClStateWaitStartup.h"

#include "ClStateMachine.h"
#include "am_log.h"
#include "startupSteps.h"

int ClStateWaitStartup::initialize()
{
    LOG_DEBUG("ClStateWaitStartup");
    if (!startup_steps::makeUsbFolder()) {
        return -1;
    }
    startup_steps::mountSdCard();
    startup_steps::applyStoredSettings();
    if (!sendSharedMemoryAnnouncement()) {
        return -1;
    }
    ClStateMachine::exec_autorun();
    return AbstState::initialize();
}

AbstState* ClStateWaitStartup::execute()
{
    return createState(STATE_CAMERA);
}
