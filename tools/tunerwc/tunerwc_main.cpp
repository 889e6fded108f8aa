// tunerwc: reads or writes the white-balance parameters of an RTOS parameter block.
#include "tunerwc_run.h"

int main(int argc, char** argv)
{
    return tune::tuneMain(tune::TOOL_TUNERWC, tune::runTunerwc, argc, argv);
}
