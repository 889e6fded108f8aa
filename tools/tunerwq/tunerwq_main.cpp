// tunerwq: reads or writes one parameter of an RTOS parameter block with a 16-bit offset table.
#include "tunerwq_run.h"

int main(int argc, char** argv)
{
    return tune::tuneMain(tune::TOOL_TUNERWQ, tune::runTunerwq, argc, argv);
}
