// The one judge of the transitional states: one table with a column per judge, walked by the judge engine.
#include "transitionalJudge.h"

#include "requestWords.h"
#include "stateJudge.h"

#include <cstddef>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using Row = stJUDGE_ROW_t<AbstState>;
using fnACTION = void (*)(AbstState&, const state_answer::stSEND_ORIGIN_t&);

template <eANSWER_KEY Key>
constexpr fnACTION busy = answerAction<AbstState, Key, eANSWER_FORM::Busy>;

// What a judge does with a row's request.
enum eCOLUMN : unsigned char { NOT_TESTED, REFUSED, KEPT };

struct stTRANSITIONAL_ROW_t {
    int word;
    uint32_t bit;
    fnACTION busyAnswer;
    eCOLUMN transitional;    // the camera returns with idle, the re-setup, the whiteboard entry
    eCOLUMN internalMemory;  // the still capture to the internal memory
};

constexpr stTRANSITIONAL_ROW_t kTable[] = {
    {0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, REFUSED, REFUSED},
    {0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, REFUSED, REFUSED},
    {1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, REFUSED, REFUSED},
    {1, REQ_RECORD_STOP, busy<eANSWER_KEY::Record>, REFUSED, REFUSED},
    {0, REQ_SWITCH_CAMERA, busy<eANSWER_KEY::SwitchInput>, REFUSED, REFUSED},
    {1, REQ_WHITEBOARD, busy<eANSWER_KEY::SwitchInput>, REFUSED, NOT_TESTED},
    {1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, REFUSED, REFUSED},
    {1, REQ_EXT_INPUT, busy<eANSWER_KEY::SwitchInput>, REFUSED, REFUSED},
    {0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, REFUSED, REFUSED},
    {0, REQ_STATUS_CHANGED, busy<eANSWER_KEY::Resolution>, REFUSED, REFUSED},
    {1, REQ_UVC_START, nullptr, KEPT, KEPT},
    {0, REQ_MASS_STORAGE, nullptr, KEPT, NOT_TESTED},
};

// One column of the table as the engine's rows, in the table's order.
template <size_t N>
struct stCOLUMN_t {
    Row rows[N];
};

constexpr size_t testedIn(eCOLUMN stTRANSITIONAL_ROW_t::*column)
{
    size_t count = 0;
    for (const auto& row : kTable) {
        count += row.*column != NOT_TESTED ? 1 : 0;
    }
    return count;
}

template <size_t N>
constexpr stCOLUMN_t<N> columnOf(eCOLUMN stTRANSITIONAL_ROW_t::*column)
{
    stCOLUMN_t<N> out{};
    size_t n = 0;
    for (const auto& row : kTable) {
        if (row.*column == NOT_TESTED) {
            continue;
        }
        const bool kept = row.*column == KEPT;
        out.rows[n] = Row{static_cast<int>(n + 1), row.word, row.bit, kept ? nullptr : row.busyAnswer, STATE_NONE, kept};
        ++n;
    }
    return out;
}

constexpr auto kTransitional =
    columnOf<testedIn(&stTRANSITIONAL_ROW_t::transitional)>(&stTRANSITIONAL_ROW_t::transitional);
constexpr auto kInternalMemory =
    columnOf<testedIn(&stTRANSITIONAL_ROW_t::internalMemory)>(&stTRANSITIONAL_ROW_t::internalMemory);

}  // namespace

AbstState* judgeTransitionalRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin)
{
    judgeByTable(state, kTransitional.rows, origin);
    return nullptr;
}

AbstState* judgeInternalMemoryRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin)
{
    judgeByTable(state, kInternalMemory.rows, origin);
    return nullptr;
}
