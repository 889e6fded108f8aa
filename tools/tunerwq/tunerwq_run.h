// tunerwq: one parameter of a block with a 16-bit (or 32-bit) offset table, as 16/32/64-bit values or ramp bytes.
#pragma once

#include "tune_core.h"

namespace tune {

int runTunerwq(const stTUNE_OPTIONS_t& options, ClBlock& block);

}  // namespace tune
