// The live camera: the camera picture is on the output and the device waits for requests.
#pragma once

#include "AbstState.h"

// The live camera's entry words (the camera picture the source and on the output, the playback and
// compare words cleared), a pending status change dropped between them; the forced return shares them.
void writeLiveCameraWords();

class ClStateCamera : public AbstState {
public:
    ClStateCamera();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;
};
