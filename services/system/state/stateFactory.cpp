// The state factory: one table row per state id with its maker and the return mode it records.
#include "AbstState.h"

#include "ClStateBeforeDestination.h"
#include "ClStateDestination.h"
#include "ClStateMachine.h"
#include "ClStateWaitStartup.h"
#include "camera.h"
#include "cameraMovieRecording.h"
#include "cameraToRecWithIdle.h"
#include "cameraWithIdle.h"
#include "cameraWithoutIdle.h"
#include "compareForCamera.h"
#include "continueCameraMovieRecording.h"
#include "extInput.h"
#include "extInputWithIdle.h"
#include "forceCameraMode.h"
#include "fromHdmiInToCameraWithIdle.h"
#include "judgeResolutonSwitching.h"
#include "massStorage.h"
#include "moviePlaybackSd.h"
#include "playSelectionScreen.h"
#include "preparationForUvc.h"
#include "preparationForUvcWithIdle.h"
#include "resolutionSwitching.h"
#include "resolutionSwitchingWithCableConnection.h"
#include "stillCapture.h"
#include "stillCaptureToInternalMemory.h"
#include "stillPlaybackOfInternalMemory.h"
#include "stillPlaybackSd.h"
#include "stillPlaybackUsb.h"
#include "thumbnail.h"
#include "uvc.h"
#include "uvcMovieRecording.h"
#include "whiteboard.h"
#include "whiteboardWithIdle.h"
#include "am_log.h"

#include <mutex>

// Makes the state objects and keeps track of which one is current. createState looks the id up in
// a table, constructs the state, records its return mode in the state machine and publishes it;
// forgetState withdraws it again. The pointer is guarded by s_mtxCurrentState, while its id and
// existence are mirrored in atomics so that currentStateId and currentStateExists need no lock.
// Code that uses the object itself goes through withCurrentState, which holds the lock during the
// call.
AbstState* g_pCurrentState = nullptr;
std::shared_mutex AbstState::s_mtxCurrentState;
std::atomic<int> AbstState::s_iCurrentStateId{STATE_NONE};
std::atomic<bool> AbstState::s_bCurrentStateExists{false};
std::function<void(int)> AbstState::s_createHook;

namespace {

using fnMAKE_STATE = AbstState* (*)();

// Gives each state class a plain function with the same signature, so that the table can hold it
// as a pointer.
template <typename State>
AbstState* makeState()
{
    return new State();
}

// The id is there for the reader of the table: rowOf picks a row by its position and does not
// compare this member.
struct stSTATE_ROW_t {
    int id;
    fnMAKE_STATE make;  // null: the hub has no such state yet
    int returnMode;     // written into m_iStateMode, 0 for none
};

// Indexed by id; the states of the camera, playback, input and USB-video subsystems plug in here.
const stSTATE_ROW_t s_stateTable[] = {
    {STATE_NONE, nullptr, 0},
    {STATE_WAIT_STARTUP, makeState<ClStateWaitStartup>, 0},
    {STATE_BEFORE_DESTINATION, makeState<ClStateBeforeDestination>, 0},
    {STATE_DESTINATION, makeState<ClStateDestination>, 0},
    {STATE_CAMERA, makeState<ClStateCamera>, 4},
    {STATE_MOVIE_RECORDING, makeState<ClStateMovieRecording>, 5},
    {STATE_MOVIE_PLAYBACK_SD, makeState<ClStateMoviePlaybackSd>, 31},
    {STATE_STILL_PLAYBACK_USB, makeState<ClStateStillPlaybackUsb>, 31},
    {STATE_STILL_PLAYBACK_SD, makeState<ClStateStillPlaybackSd>, 31},
    {STATE_UVC, makeState<ClStateUvc>, 0},
    {STATE_UVC_FOR_EXT_INPUT, makeState<ClStateUvcForExtInput>, 0},
    {STATE_UVC_MOVIE_RECORDING, makeState<ClStateUvcMovieRecording>, 0},
    {STATE_MASS_STORAGE, makeState<ClStateMassStorage>, 0},
    {STATE_STILL_CAPTURE, makeState<ClStateStillCapture>, 0},
    {STATE_CONTINUE_MOVIE_RECORDING, makeState<ClStateContinueMovieRecording>, 0},
    {STATE_JUDGE_RESOLUTION_SWITCHING, makeState<ClStateJudgeResolutionSwitching>, 0},
    {STATE_RESOLUTION_SWITCHING, makeState<ClStateResolutionSwitching>, 0},
    {STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION,
     makeState<ClStateResolutionSwitchingWithHdmiCableConnection>, 0},
    {STATE_STILL_CAPTURE_TO_INTERNAL_MEMORY, makeState<ClStateStillCaptureToInternalMemory>, 0},
    {STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY, makeState<ClStateStillPlaybackOfInternalMemory>, 4},
    {STATE_CAMERA_WITH_IDLE, makeState<ClStateCameraWithIdle>, 0},
    {STATE_CAMERA_WITHOUT_IDLE, makeState<ClStateCameraWithoutIdle>, 0},
    {STATE_EXT_INPUT_WITH_IDLE, makeState<ClStateExtInputWithIdle>, 0},
    {23, nullptr, 0},
    {STATE_PREPARATION_FOR_UVC, makeState<ClStatePreparationForUvc>, 0},
    {STATE_PREPARATION_FOR_UVC_EXT_INPUT, makeState<ClStatePreparationForUvcExtInput>, 0},
    {STATE_PREPARATION_FOR_UVC_WITH_IDLE, makeState<ClStatePreparationForUvcWithIdle>, 0},
    {STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE, makeState<ClStateFromHdmiInToCameraWithIdle>, 0},
    {STATE_CAMERA_TO_REC_WITH_IDLE, makeState<ClStateCameraToRecWithIdle>, 0},
    {STATE_EXT_INPUT, makeState<ClStateExtInput>, 0},
    {STATE_PLAY_SELECTION_SCREEN, makeState<ClStatePlaySelectionScreen>, 30},
    {STATE_THUMBNAIL, makeState<ClStateThumbnail>, 31},
    {STATE_FORCE_CAMERA, makeState<ClStateForceCamera>, 0},
    {STATE_WHITEBOARD, makeState<ClStateWhiteboard>, 4},
    {STATE_WHITEBOARD_WITH_IDLE, makeState<ClStateWhiteboardWithIdle>, 0},
    {STATE_COMPARE_SELECT_MEDIA_FOR_CAMERA, makeState<ClStateCompareSelectMediaForCamera>, 35},
    {STATE_COMPARE_THUMBNAIL_FOR_CAMERA, makeState<ClStateCompareThumbnailForCamera>, 36},
    {STATE_COMPARE_EXECUTE_FOR_CAMERA, makeState<ClStateCompareExecuteForCamera>, 36},
};
// Checks the number of rows, not their order: two swapped rows still compile and make the wrong
// states. Id 23 keeps a row without a maker so that the ids after it stay at their index.
static_assert(sizeof(s_stateTable) / sizeof(s_stateTable[0]) == STATE_ID_LAST + 1, "one row per id");

const stSTATE_ROW_t* rowOf(int stateId)
{
    // The range check must come before the indexing, as callers may pass any int; both callers
    // handle the null.
    if (stateId < STATE_ID_FIRST || stateId > STATE_ID_LAST) {
        return nullptr;
    }
    return &s_stateTable[stateId];
}

}  // namespace

int AbstState::returnModeOf(int stateId)
{
    const stSTATE_ROW_t* row = rowOf(stateId);
    return row == nullptr ? 0 : row->returnMode;
}

void AbstState::setCreateHook(std::function<void(int)> hook)
{
    // Stored without a lock, so no other thread may be in createState meanwhile. An empty function
    // removes the hook.
    s_createHook = std::move(hook);
}

AbstState* AbstState::createState(int stateId)
{
    // The hook runs before the id is checked, so it also sees ids for which no state is made.
    if (s_createHook) {
        s_createHook(stateId);
    }
    const stSTATE_ROW_t* row = rowOf(stateId);
    // An unknown id and 23 give null without a log line. On every null return the current state
    // stays published as it was.
    if (row == nullptr || stateId == 23) {
        return nullptr;
    }
    if (row->make == nullptr) {
        LOG_ERROR("no state for id %d", stateId);
        return nullptr;
    }
    AbstState* state = row->make();
    // A row with 0 leaves the earlier mode standing: STATE_CAMERA writes 4, and a following
    // STATE_STILL_CAPTURE keeps that 4.
    if (row->returnMode != 0 && ClStateMachine::s_pInstance != nullptr) {
        ClStateMachine::s_pInstance->m_iStateMode = row->returnMode;
    }
    // Published only when fully constructed, so other threads never see a half-made state; during
    // the constructor the previous state is still the current one. The replaced object is not
    // deleted here.
    publishCurrentState(state);
    return state;
}

int AbstState::currentStateId()
{
    return s_iCurrentStateId.load(std::memory_order_acquire);
}

bool AbstState::currentStateExists()
{
    return s_bCurrentStateExists.load(std::memory_order_acquire);
}

void AbstState::withCurrentState(const std::function<void(AbstState*)>& fn)
{
    std::shared_lock<std::shared_mutex> lock(s_mtxCurrentState);
    // The shared lock is held until fn returns, so the state cannot be replaced or forgotten under
    // it. For the same reason fn must not call createState or forgetState, which want the lock
    // exclusively. fn is given null when there is no current state.
    fn(g_pCurrentState);
}

void AbstState::publishCurrentState(AbstState* state)
{
    std::unique_lock<std::shared_mutex> lock(s_mtxCurrentState);
    g_pCurrentState = state;
    // The id and the existence flag are two separate stores, so a reader without the lock can
    // catch the new id together with the old flag.
    s_iCurrentStateId.store(state == nullptr ? STATE_NONE : state->getStateId(), std::memory_order_release);
    s_bCurrentStateExists.store(state != nullptr, std::memory_order_release);
}

void AbstState::forgetState(AbstState* state)
{
    // The exclusive lock waits for running withCurrentState calls, so after the return none of
    // them still uses the state.
    std::unique_lock<std::shared_mutex> lock(s_mtxCurrentState);
    // Only the state that is still current is withdrawn: if B was published before A is forgotten,
    // B stays with its id and flag.
    if (g_pCurrentState == state) {
        g_pCurrentState = nullptr;
        s_iCurrentStateId.store(STATE_NONE, std::memory_order_release);
        s_bCurrentStateExists.store(false, std::memory_order_release);
    }
}
