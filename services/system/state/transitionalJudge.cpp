// The one busy judge of the transitional states: one table, the lines each judge walks marked in it.
#include "transitionalJudge.h"

#include "requestWords.h"
#include "stateJudge.h"

#include <vector>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using Row = stJUDGE_ROW_t<AbstState>;

// One plain function per answer key, fixed at compile time, so a table row can hold it as its
// action without carrying the key itself.
template <eANSWER_KEY Key>
constexpr auto busy = answerAction<AbstState, Key, eANSWER_FORM::Busy>;

// Which judges walk a line.
constexpr unsigned kCameraReturn = 1u << static_cast<int>(eBUSY_JUDGE::CameraReturn);
// Each mask is one bit at the enumerator's position: FromHdmiIn is 1, so its mask is 1u << 1 = 2,
// and kAll comes to 1 + 2 + 4 + 8 = 15.
constexpr unsigned kFromHdmiIn = 1u << static_cast<int>(eBUSY_JUDGE::FromHdmiIn);
constexpr unsigned kResolution = 1u << static_cast<int>(eBUSY_JUDGE::ResolutionSwitching);
constexpr unsigned kInternalMemory = 1u << static_cast<int>(eBUSY_JUDGE::InternalMemory);
constexpr unsigned kAll = kCameraReturn | kFromHdmiIn | kResolution | kInternalMemory;

struct stBUSY_LINE_t {
    unsigned judges;
    Row row;
};

// Rows with true at the end are the requests kept for the following state, so they have no busy
// action. CameraReturn gets all 12 lines, FromHdmiIn the first 11, and the other two 10 each,
// without 6 and 12.
const stBUSY_LINE_t kLines[] = {
    {kAll, {1, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false}},
    {kAll, {2, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false}},
    {kAll, {3, 1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, STATE_NONE, false}},
    {kAll, {4, 1, REQ_RECORD_STOP, busy<eANSWER_KEY::Record>, STATE_NONE, false}},
    {kAll, {5, 0, REQ_SWITCH_CAMERA, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false}},
    {kCameraReturn | kFromHdmiIn, {6, 1, REQ_WHITEBOARD, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false}},
    {kAll, {7, 1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false}},
    {kAll, {8, 1, REQ_EXT_INPUT, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false}},
    {kAll, {9, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false}},
    {kAll, {10, 0, REQ_STATUS_CHANGED, busy<eANSWER_KEY::Resolution>, STATE_NONE, false}},
    {kAll, {11, 1, REQ_UVC_START, nullptr, STATE_NONE, true}},
    {kCameraReturn, {12, 0, REQ_MASS_STORAGE, nullptr, STATE_NONE, true}},
};

// Copies the lines whose mask has the judge's bit, in table order; a row keeps its number even
// when lines before it are left out.
std::vector<Row> rowsOf(eBUSY_JUDGE judge)
{
    std::vector<Row> rows;
    for (const auto& line : kLines) {
        if ((line.judges & (1u << static_cast<int>(judge))) != 0) {
            rows.push_back(line.row);
        }
    }
    return rows;
}

}  // namespace

AbstState* judgeTransitionalRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin, eBUSY_JUDGE judge)
{
    // Built once, on the first call, and kept for later ticks. The order must follow eBUSY_JUDGE,
    // because the enumerator's value is the index below; a new judge needs its entry here too.
    static const std::vector<Row> tables[] = {rowsOf(eBUSY_JUDGE::CameraReturn), rowsOf(eBUSY_JUDGE::FromHdmiIn),
                                              rowsOf(eBUSY_JUDGE::ResolutionSwitching),
                                              rowsOf(eBUSY_JUDGE::InternalMemory)};
    const std::vector<Row>& rows = tables[static_cast<int>(judge)];
    // The result is dropped on purpose: every row names STATE_NONE, and the caller always gets
    // null, so judging here never changes the state.
    judgeByRows(state, rows.data(), rows.size(), origin);
    return nullptr;
}
