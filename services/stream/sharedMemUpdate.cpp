// Trigger of the stream service's settings poll: its signal starts the 50 ms copy of the shared block.
#include "sharedMemUpdate.h"

#include "am_log.h"

sharedMemUpdate* sharedMemUpdate::getInstance()
{
    static sharedMemUpdate* instance = new sharedMemUpdate();
    return instance;
}

void sharedMemUpdate::slotSendCom()
{
    LOG_ERROR("slotSendCom");
}
