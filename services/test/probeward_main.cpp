// Entry point of the test service probeward.
#include "probeward.h"
#include "serviceShell.h"

int main(int argc, char** argv)
{
    // Static: the worker keeps a reference to the table.
    static const stSERVICE_PROGRAM_t program =
        serviceProgram<apps_service::probeward>("probeward", "Test service begin");
    return runServiceProgram(argc, argv, program);
}
