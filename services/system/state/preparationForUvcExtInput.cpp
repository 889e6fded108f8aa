// The USB-video preparation of the external input (25): the shared preparation, its lines under its name.
#include "preparationForUvc.h"

int ClStatePreparationForUvcExtInput::initialize()
{
    return prepare(STATE_SEND_ORIGIN);
}

AbstState* ClStatePreparationForUvcExtInput::execute()
{
    return handOver(STATE_SEND_ORIGIN);
}
