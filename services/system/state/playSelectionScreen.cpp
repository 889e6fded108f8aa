// The play-selection screen: entry words, screen notice, input-selection outputs, "switch input" ok; its two-group judge.
#include "playSelectionScreen.h"

#include "ClGpioCore.h"
#include "ClStateMachine.h"
#include "am_log.h"
#include "mediaScreenJudge.h"
#include "playbackScreen.h"
#include "requestWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;

void cameraLive(ClStatePlaySelectionScreen&, const stSEND_ORIGIN_t& origin)
{
    state_answer::sendScreenRequest("camera live", origin);
}

// The input-selection outputs on playback, driven one port after the other.
struct stSELECT_OUTPUT_t {
    int port;
    eGPIO_LEVEL level;
};
const stSELECT_OUTPUT_t kSelectOutputs[] = {{450, GPIO_LEVEL_HIGH}, {451, GPIO_LEVEL_LOW}, {452, GPIO_LEVEL_LOW}};

}  // namespace

const ClStatePlaySelectionScreen::Rows ClStatePlaySelectionScreen::s_judge =
    mediaScreenRows<ClStatePlaySelectionScreen>(cameraLive, nullptr, nullptr);

ClStatePlaySelectionScreen::ClStatePlaySelectionScreen()
{
    m_iStateId = STATE_PLAY_SELECTION_SCREEN;
    playback_screen::enterWords(6);
}

int ClStatePlaySelectionScreen::initialize()
{
    LOG_DEBUG("ClStatePlaySelectionScreen");
    playback_screen::stopFunctions();
    // A notice that cannot be queued is logged there; the screen still comes up with the next
    // state change, so the entry goes on rather than stopping the hub.
    state_answer::sendScreenRequest("play selection", STATE_SEND_ORIGIN);
    for (const auto& output : kSelectOutputs) {
        ClGpioCore port(output.port, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
        port << output.level;
    }
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStatePlaySelectionScreen::execute()
{
    return judgeNextStateTransition();
}

// Group 1 picks the next state; group 2 then serves one of its own. When group 1 has picked a
// state, group 2's requests that name one stay pending for that state instead of overriding the
// pick; the discard runs only when neither group found a request.
AbstState* ClStatePlaySelectionScreen::judgeNextStateTransition()
{
    const stJUDGE_WALK_t first = walkJudgeRows(*this, s_judge.data(), kMediaScreenFirstGroup, STATE_SEND_ORIGIN);
    const bool picked = first.nextId != STATE_NONE;
    const stJUDGE_WALK_t second = walkJudgeRows(*this, s_judge.data() + kMediaScreenFirstGroup,
                                                kMediaScreenRows - kMediaScreenFirstGroup, STATE_SEND_ORIGIN, picked);
    if (first.outcome == eJUDGE_WALK_t::NonePending && second.outcome == eJUDGE_WALK_t::NonePending) {
        discardOneRequest();
    }
    const int nextId = picked ? first.nextId : second.nextId;
    return nextId == STATE_NONE ? nullptr : createState(nextId);
}
