// The one judge of the transitional camera states: their table, walked by the judge engine.
#include "transitionalJudge.h"

#include "requestWords.h"
#include "stateJudge.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using Row = stJUDGE_ROW_t<AbstState>;

template <eANSWER_KEY Key>
constexpr auto busy = answerAction<AbstState, Key, eANSWER_FORM::Busy>;

const Row kJudge[] = {
    {1, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {2, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {3, 1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {4, 1, REQ_RECORD_STOP, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {5, 0, REQ_SWITCH_CAMERA, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {6, 1, REQ_WHITEBOARD, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {7, 1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {8, 1, REQ_EXT_INPUT, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {9, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {10, 0, REQ_STATUS_CHANGED, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {11, 1, REQ_UVC_START, nullptr, STATE_NONE, true},
    {12, 0, REQ_MASS_STORAGE, nullptr, STATE_NONE, true},
};

}  // namespace

AbstState* judgeTransitionalRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin)
{
    judgeByTable(state, kJudge, origin);
    return nullptr;
}
