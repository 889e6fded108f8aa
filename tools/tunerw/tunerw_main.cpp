// tunerw: reads or writes one parameter of an RTOS parameter block in physical memory.
#include "tunerw_run.h"

int main(int argc, char** argv)
{
    return tune::tuneMain(tune::TOOL_TUNERW, tune::runTunerw, argc, argv);
}
