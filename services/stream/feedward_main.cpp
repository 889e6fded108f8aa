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

}  // namespace

int main(int argc, char** argv)
{
    // The stream channel reports on standard output: a line reaches a log file when it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    static stSERVICE_PROGRAM_t program = serviceProgram<apps_service::feedward>("feedward", "Event service begin");
    program.pollSettings = pollSettings;
    program.prepare = prepare;
    return runServiceProgram(argc, argv, program);
}
