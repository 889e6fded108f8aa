// tunerw: one parameter of a block with an 8-byte offset table, as words, 16.16 values, bytes or nibble pairs.
#pragma once

#include "tune_core.h"

namespace tune {

int runTunerw(const stTUNE_OPTIONS_t& options, ClBlock& block);

}  // namespace tune
