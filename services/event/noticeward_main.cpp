// Entry point of the event service noticeward.
#include "noticeward.h"
#include "serviceShell.h"

int main(int argc, char** argv)
{
    // Static: the worker keeps a reference to the table.
    static const stSERVICE_PROGRAM_t program =
        serviceProgram<apps_service::noticeward>("noticeward", "Event service begin");
    return runServiceProgram(argc, argv, program);
}
