// Entry point of the test service probeward.
#include "probeward.h"
#include "serviceShell.h"

namespace {

apps_service::AbstService* instance()
{
    return apps_service::probeward::getInstance();
}

int initialize(const zmqpp::endpoint_t& endpoint)
{
    return apps_service::probeward::getInstance()->initialize(endpoint);
}

const stSERVICE_PROGRAM_t kProgram = {
    "probeward",
    "Test service begin",
    instance,
    initialize,
    apps_service::probeward::destroyInstance,
    apps_service::probeward::kMsgmap,
    apps_service::probeward::kMsgmapCount,
    nullptr,
    nullptr,
};

}  // namespace

int main(int argc, char** argv)
{
    return runServiceProgram(argc, argv, kProgram);
}
