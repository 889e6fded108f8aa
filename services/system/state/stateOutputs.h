// The picture-source lines a state drives on entry or on leaving, as a table the state gives.
#pragma once

#include "ClGpioCore.h"

#include <cstddef>

struct stMODE_OUTPUT_t {
    int port;
    eGPIO_LEVEL level;
};

// One port after the other, in the table's order; a failed write is only logged by the port.
template <size_t N>
void driveOutputs(const stMODE_OUTPUT_t (&outputs)[N])
{
    for (const auto& output : outputs) {
        ClGpioCore port(output.port, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
        port << output.level;
    }
}
