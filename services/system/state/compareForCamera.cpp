// The comparison states: one table of the rows all three test, each state's own last rows joined to it.
#include "compareForCamera.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "requestWords.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stateWords.h"

#include <chrono>
#include <cstddef>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;
using Row = stJUDGE_ROW_t<AbstState>;
using fnACTION = void (*)(AbstState&, const stSEND_ORIGIN_t&);

// Used by row 3 alone, on the way to the live camera. Both parameters go unused; they are there to
// match fnACTION.
void forcedStop(AbstState&, const stSEND_ORIGIN_t&)
{
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
}

// The running comparison turns the panel back to its thumbnails and lets it settle first.
void backToThumbnails(AbstState&, const stSEND_ORIGIN_t& origin)
{
    // The request goes out before the wait, so the second is counted from its sending.
    state_answer::sendScreenRequest("compare thumbnail", origin);
    AbstState::waitBlocking(std::chrono::seconds(1));
}

// 8 head rows, 22 single-bit rows and 6 tail rows. One row too many would write past the array,
// which a constant expression may not do, so the build would stop.
constexpr size_t kCommonRows = 36;
constexpr size_t kStatusRow = 7;  // index of the status change, whose action is the state's

// A function cannot return a bare array; the struct lets commonRows hand its rows back by value at
// compile time.
struct stCOMMON_ROWS_t {
    Row rows[kCommonRows];
};

// The rows all three test, in their order, the status change with the state's action.
constexpr stCOMMON_ROWS_t commonRows(fnACTION statusAction)
{
    stCOMMON_ROWS_t out{};
    // Columns in use: row number, request word, bit in that word, action, next state. A row with
    // neither action nor next state has no effect here, so a still capture or a record start does
    // nothing during a comparison.
    const Row head[] = {
        {1, 0, REQ_STILL_CAPTURE, nullptr, STATE_NONE, false},
        {2, 0, REQ_RECORD_START, nullptr, STATE_NONE, false},
        {3, 0, REQ_SWITCH_CAMERA, forcedStop, STATE_CAMERA, false},
        {4, 1, REQ_PLAY_SELECTION, nullptr, STATE_PLAY_SELECTION_SCREEN, false},
        {5, 1, REQ_EXT_INPUT, nullptr, STATE_EXT_INPUT, false},
        {6, 0, REQ_EXTERNAL_HDMI_EVENT, nullptr, STATE_NONE, false},
        {7, 0, REQ_RESOLUTION_CHANGE, nullptr, STATE_NONE, false},
        {8, 0, REQ_STATUS_CHANGED, statusAction, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    };
    size_t n = 0;
    for (const Row& row : head) {
        out.rows[n++] = row;
    }
    // Word 0 from 0x200 up to 0x40000000: cleared without effect.
    for (uint32_t bit = REQ_SD_STILL_PLAYBACK; bit != 0x80000000u; bit <<= 1) {
        // n is the index and n + 1 the row number: 0x200 gets index 8 and number 9, 0x40000000
        // gets index 29 and number 30. The tail's hand-written numbers go on from 31, so a change
        // to the head means renumbering them.
        out.rows[n] = Row{static_cast<int>(n + 1), 0, bit, nullptr, STATE_NONE, false};
        ++n;
    }
    const Row tail[] = {
        {31, 1, REQ_RECORD_ACTION_START, nullptr, STATE_NONE, false},
        {32, 1, REQ_RECORD_STOP, recordStopAction<AbstState>, STATE_NONE, false},
        {33, 1, REQ_UVC_START, nullptr, STATE_PREPARATION_FOR_UVC, false},
        {34, 1, REQ_UVC_STOP, nullptr, STATE_NONE, false},
        {35, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
        {36, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD, false},
    };
    for (const Row& row : tail) {
        out.rows[n++] = row;
    }
    return out;
}

// A state's whole table: the common rows, then its own compare rows (word 1).
template <size_t M>
struct stCOMPARE_TABLE_t {
    Row rows[kCommonRows + M];
};

// Only what differs between own rows; compareTable fills in the number, the word and the empty
// action.
struct stOWN_ROW_t {
    uint32_t bit;
    int nextId;
};

// M is taken from the array passed in: kSelectMediaRows gives 2 and a table of 38 rows,
// kExecuteRows gives 1 and 37.
template <size_t M>
constexpr stCOMPARE_TABLE_t<M> compareTable(fnACTION statusAction, const stOWN_ROW_t (&own)[M])
{
    stCOMPARE_TABLE_t<M> out{};
    const auto common = commonRows(statusAction);
    for (size_t i = 0; i < kCommonRows; ++i) {
        out.rows[i] = common.rows[i];
    }
    for (size_t i = 0; i < M; ++i) {
        // Numbering continues after the common rows: i = 0 lands at index 36 with number 37.
        out.rows[kCommonRows + i] = Row{static_cast<int>(kCommonRows + i + 1), 1, own[i].bit, nullptr, own[i].nextId, false};
    }
    return out;
}

// Medium choice leads on to the thumbnails, or out to the live camera on the execute request.
constexpr stOWN_ROW_t kSelectMediaRows[] = {{REQ_COMPARE_SELECT_MEDIA, STATE_COMPARE_THUMBNAIL_FOR_CAMERA},
                                            {REQ_COMPARE_EXECUTE, STATE_CAMERA}};
// The thumbnails lead back to the medium choice or on to the running comparison.
constexpr stOWN_ROW_t kThumbnailRows[] = {{REQ_COMPARE_ON, STATE_COMPARE_SELECT_MEDIA_FOR_CAMERA},
                                          {REQ_COMPARE_THUMBNAIL, STATE_COMPARE_EXECUTE_FOR_CAMERA}};
constexpr stOWN_ROW_t kExecuteRows[] = {{REQ_COMPARE_SELECT_MEDIA, STATE_COMPARE_THUMBNAIL_FOR_CAMERA}};

constexpr auto kSelectMediaJudge = compareTable(nullptr, kSelectMediaRows);
constexpr auto kThumbnailJudge = compareTable(nullptr, kThumbnailRows);
// Only the running comparison has an action on a status change; the other two pass nullptr and
// name the same next state.
constexpr auto kExecuteJudge = compareTable(backToThumbnails, kExecuteRows);
// Both asserts read one table but hold for all three, since the common rows come from one function
// and differ only in the status action.
static_assert(kExecuteJudge.rows[kStatusRow].bit == REQ_STATUS_CHANGED, "the status change's row");
static_assert(kExecuteJudge.rows[29].bit == REQ_PLAYBACK_VIDEO_FAILURE, "word 0 up to bit 30");

// The camera stays the source and on the output through the whole comparison.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0},         {&S::iSwitchInputState, 0}, {&S::iMassStorageState, 0},
    {&S::iUvcModeState, 0},        {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},
    {&S::iPlaybackLastTime, 0},    {&S::iStillCapturedState, 0}, {&S::iCompareSelect, 0},
    {&S::iCameraOutputState, 1},   {&S::iScreenOutputState, 1},
};

}  // namespace

// The setting words are written on construction, before initialize runs, and again whenever
// another of the three states is built, so iCompareSelect goes back to 0 each time. The name is
// kept as a pointer and must outlive the state; the three pass literals.
AbstStateCompareForCamera::AbstStateCompareForCamera(int stateId, const char* name) : m_name(name)
{
    m_iStateId = stateId;
    writeSettingWords(kEntryWords);
}

int AbstStateCompareForCamera::initialize()
{
    LOG_DEBUG("%s", m_name);
    return AbstState::initialize();
}

// The judge runs from the first tick on; there is no set-up answer to send before it.
AbstState* AbstStateCompareForCamera::execute()
{
    return judgeNextStateTransition();
}

ClStateCompareSelectMediaForCamera::ClStateCompareSelectMediaForCamera()
    : AbstStateCompareForCamera(STATE_COMPARE_SELECT_MEDIA_FOR_CAMERA, "ClStateCompareSelectMediaForCamera")
{
}

AbstState* ClStateCompareSelectMediaForCamera::judgeNextStateTransition()
{
    return judgeByTable<AbstState>(*this, kSelectMediaJudge.rows, STATE_SEND_ORIGIN);
}

ClStateCompareThumbnailForCamera::ClStateCompareThumbnailForCamera()
    : AbstStateCompareForCamera(STATE_COMPARE_THUMBNAIL_FOR_CAMERA, "ClStateCompareThumbnailForCamera")
{
}

AbstState* ClStateCompareThumbnailForCamera::judgeNextStateTransition()
{
    return judgeByTable<AbstState>(*this, kThumbnailJudge.rows, STATE_SEND_ORIGIN);
}

ClStateCompareExecuteForCamera::ClStateCompareExecuteForCamera()
    : AbstStateCompareForCamera(STATE_COMPARE_EXECUTE_FOR_CAMERA, "ClStateCompareExecuteForCamera")
{
}

AbstState* ClStateCompareExecuteForCamera::judgeNextStateTransition()
{
    return judgeByTable<AbstState>(*this, kExecuteJudge.rows, STATE_SEND_ORIGIN);
}
