// tunerwc: the three white-balance parameters, a speed value and two tables of unsigned 16.16 values.
#pragma once

#include "tune_core.h"

namespace tune {

int runTunerwc(const stTUNE_OPTIONS_t& options, ClBlock& block);

}  // namespace tune
