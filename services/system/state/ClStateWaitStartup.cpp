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
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    // In standby the camera, its card and its settings stay as the power-off left them.
    m_bStandby = machine->inStandby();
    // A card the host holds stays as it is: not mounted again, nothing of it run. The power-off takes
    // a lent card back, so none is lent in standby.
    m_bCardLent = !m_bStandby && machine->cardLentAtStart();
    if (m_bStandby) {
        // The mount as the power-off left it, so the line and the screen report it as it is.
        startup_steps::takeOverSdMount();
    }
    if (!m_bStandby) {
        if (!m_bCardLent) {
            startup_steps::mountSdCard();
        }
        startup_steps::applyStoredSettings();
    }
    if (!sendSharedMemoryAnnouncement()) {
        return -1;
    }
    if (!m_bStandby && !m_bCardLent) {
        ClStateMachine::exec_autorun();
    }
    return AbstState::initialize();
}

AbstState* ClStateWaitStartup::execute()
{
    if (m_bStandby) {
        // The connecters and the keys refuse in standby; what else asks is dropped.
        ClStateMachine::clearRequests();
        return nullptr;
    }
    return createState(m_bCardLent ? STATE_MASS_STORAGE : STATE_CAMERA);
}
