// Entry point of the event service noticeward.
#include "noticeward.h"
#include "serviceShell.h"

namespace {

const stSERVICE_PROGRAM_t kProgram = {
    "noticeward",
    "Event service begin",
    serviceInstance<apps_service::noticeward>,
    initializeService<apps_service::noticeward>,
    apps_service::noticeward::destroyInstance,
    apps_service::noticeward::kMsgmap,
    apps_service::noticeward::kMsgmapCount,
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
