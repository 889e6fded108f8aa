// Entry point of the test service probeward.
#include "probeward.h"
#include "serviceShell.h"

namespace {

const stSERVICE_PROGRAM_t kProgram = {
    "probeward",
    "Test service begin",
    serviceInstance<apps_service::probeward>,
    initializeService<apps_service::probeward>,
    apps_service::probeward::destroyInstance,
    apps_service::probeward::kMsgmap,
    apps_service::probeward::kMsgmapCount,
    nullptr,
    nullptr,
    nullptr,  // send
    false,    // guiApplication
    nullptr,  // beforeApplication
    nullptr,  // started
    nullptr,  // refreshSettings
};

}  // namespace

int main(int argc, char** argv)
{
    return runServiceProgram(argc, argv, kProgram);
}
