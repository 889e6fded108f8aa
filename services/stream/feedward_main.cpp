// Entry point of the stream service feedward.
#include "feedward.h"
#include "serviceShell.h"
#include "sharedMemUpdate.h"

#include <cstdio>

namespace {

void pollSettings(apps_service::AbstService* service)
{
    static_cast<apps_service::feedward*>(service)->updateSettings();
}

// The "already" announcement starts the poll on the service loop thread, inside its handler.
void prepare(ClSubMainThread& worker)
{
    QObject::connect(sharedMemUpdate::getInstance(), &sharedMemUpdate::sigStartPollingAccessMemory, &worker,
                     &ClSubMainThread::slotUpdateLoopTimer, Qt::DirectConnection);
}

const stSERVICE_PROGRAM_t kProgram = {
    "feedward",
    "Event service begin",
    serviceInstance<apps_service::feedward>,
    initializeService<apps_service::feedward>,
    apps_service::feedward::destroyInstance,
    apps_service::feedward::kMsgmap,
    apps_service::feedward::kMsgmapCount,
    pollSettings,
    prepare,
    nullptr,  // send
    false,    // guiApplication
    nullptr,  // beforeApplication
    nullptr,  // started
    nullptr,  // refreshSettings
};

}  // namespace

int main(int argc, char** argv)
{
    // The stream channel reports on standard output: a line reaches a log file when it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return runServiceProgram(argc, argv, kProgram);
}
