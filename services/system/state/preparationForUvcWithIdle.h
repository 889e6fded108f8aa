// The idle step before the USB-video preparation (26): the camera set up again through its idle mode; the
// preparation of the camera picture on the next tick.
#pragma once

#include "AbstState.h"

class ClStatePreparationForUvcWithIdle : public AbstState {
public:
    ClStatePreparationForUvcWithIdle();
    int initialize() override;
    AbstState* execute() override;
};
