// The thumbnail list: entry words, the picture functions stopped, "switch input" ok; its judge.
#include "thumbnail.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "mediaScreenJudge.h"
#include "playbackScreen.h"
#include "requestWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;

// Stops the running function before asking the screen for the live picture; the whiteboard's
// counterpart sends only the screen request.
void backToCamera(ClStateThumbnail&, const stSEND_ORIGIN_t& origin)
{
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
    state_answer::sendScreenRequest("camera live", origin);
}

}  // namespace

// Only the first action is supplied; the two null arguments leave the others without a function.
const ClStateThumbnail::Rows ClStateThumbnail::s_judge = mediaScreenRows<ClStateThumbnail>(backToCamera, nullptr, nullptr);

ClStateThumbnail::ClStateThumbnail()
{
    m_iStateId = STATE_THUMBNAIL;
    playback_screen::enterWords(10);
}

// The functions are stopped before the ok goes out, so the requester hears of the switch only once
// that call has returned.
int ClStateThumbnail::initialize()
{
    LOG_DEBUG("ClStateThumbnail");
    playback_screen::stopFunctions();
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateThumbnail::execute()
{
    return judgeNextStateTransition();
}

// A non-null result replaces this state within the same tick; null keeps the list open.
AbstState* ClStateThumbnail::judgeNextStateTransition()
{
    return judgeByRows(*this, s_judge.data(), s_judge.size(), STATE_SEND_ORIGIN);
}
