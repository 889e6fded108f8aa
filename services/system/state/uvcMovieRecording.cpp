// The movie recording while streaming: the USB-video entry words; the streaming state on the next tick.
#include "uvcMovieRecording.h"

#include "am_log.h"
#include "cameraReturn.h"

ClStateUvcMovieRecording::ClStateUvcMovieRecording()
{
    m_iStateId = STATE_UVC_MOVIE_RECORDING;
    camera_return::resetUvcModeWords();
}

int ClStateUvcMovieRecording::initialize()
{
    LOG_DEBUG("ClStateUvcMovieRecording");
    return AbstState::initialize();
}

AbstState* ClStateUvcMovieRecording::execute()
{
    return createState(STATE_UVC);
}
