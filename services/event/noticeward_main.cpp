// Entry point of the event service noticeward.
#include "noticeward.h"
#include "serviceShell.h"

namespace {

apps_service::AbstService* instance()
{
    return apps_service::noticeward::getInstance();
}

int initialize(const zmqpp::endpoint_t& endpoint)
{
    return apps_service::noticeward::getInstance()->initialize(endpoint);
}

const stSERVICE_PROGRAM_t kProgram = {
    "noticeward",
    "Event service begin",
    instance,
    initialize,
    apps_service::noticeward::destroyInstance,
    apps_service::noticeward::kMsgmap,
    apps_service::noticeward::kMsgmapCount,
    nullptr,
    nullptr,
};

}  // namespace

int main(int argc, char** argv)
{
    return runServiceProgram(argc, argv, kProgram);
}
