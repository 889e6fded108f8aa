// The movie recording while streaming (11): no state leads here; it hands back to streaming after one tick.
#pragma once

#include "AbstState.h"

class ClStateUvcMovieRecording : public AbstState {
public:
    ClStateUvcMovieRecording();
    int initialize() override;
    AbstState* execute() override;
};
