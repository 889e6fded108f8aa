// Info command frames of caminfo: the command line read into one 244-byte frame.
#pragma once

#include "zodo_frames.h"

namespace caminfo {

// Fills the frame from argv ("SetDatetime" and 7 values, or "SetGPS" and 13); false when the
// command line is wrong (the usage text is then due).
bool buildInfoFrame(int argc, const char* const* argv, stCAMLINK_INFO_t& frame);

void printUsage();

}  // namespace caminfo
