// Playback of the internal-memory still: the still's check, the playback commands and the completion
// notice at entry, the first tick's report, the keep-awake count, and the judge.
#include "stillPlaybackOfInternalMemory.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "requestWords.h"
#include "stateWords.h"
#include "stillPlaybackShared.h"
#include "zuvocamlink.h"

namespace {

using namespace request_words;
using still_playback::modeLive;
using still_playback::stCAMERA_STEP_t;
using still_playback::offerUserActivity;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

constexpr const char* kPictureName = "TEST0000.JPG";
constexpr eCAMLINK_CHANGE_MODE kModePlaybackPrepare = 1;
constexpr eCAMLINK_CHANGE_MODE kModePlayback = 9;
constexpr eCAMLINK_PLAYBACK_CH kInternalMemoryChannel = 3;
constexpr eCAMLINK_PLAYBACK_OPE_STATUS kPlay = 1;
constexpr eCAMLINK_PLAYBACK_OPE_VIDEO_SPEED_SETTING kNormalSpeed = 3;

// Short form for the table rows that answer busy and stay in playback. The row needs this action:
// with a null one and STATE_NONE, the walk would call refuseDropped() instead.
template <eANSWER_KEY Key>
constexpr auto busy = answerAction<ClStateStillPlaybackOfInternalMemory, Key, eANSWER_FORM::Busy>;

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

const stCAMERA_STEP_t kPlayback[] = {
    {[](unsigned int* a) { return camera().setChangeMode(kModePlaybackPrepare, a); }, "Failed setChangeMode", true},
    {[](unsigned int*) {
         // A settings write in the shape of a camera step, so that the rotation word is reset in
         // its place between the mode change and setRotate(). It returns 0, never a negative
         // result, and so has no failure text.
         block().iPlaybackRotation = 0;
         return 0;
     },
     "", true},
    {[](unsigned int* a) { return camera().setRotate(0, a); }, "Failed setRotate", false},
    {[](unsigned int* a) { return camera().setChangeMode(kModePlayback, a); }, "Failed setChangeMode", true},
    {[](unsigned int* a) { return camera().setPlaybackChannel(kInternalMemoryChannel, a); },
     "Failed setPlaybackChannel", false},
    {[](unsigned int*) { return camera().writeString(CAMLINK_PATH_PHYS_ADDR, kPictureName); }, "Failed writeString",
     false},
    {[](unsigned int* a) { return camera().setPlaybackFilePath(0, "jpg", a); }, "Failed setPlaybackFilePath", false},
    {[](unsigned int* a) { return camera().setPlaybackOperation(kPlay, 0, kNormalSpeed, a); },
     "Failed setPlaybackOperation", false},
};

}  // namespace

// The row order is the priority, and one request is served per tick. With
// REQ_MEMORY_STILL_COMPLETE and REQ_SWITCH_CAMERA both pending, row 1 leads to the camera without
// the forced stop, and the switch request stays set for the next state. With REQ_RECORD_START and
// REQ_WHITEBOARD, the record is refused on this tick and the whiteboard follows on the next.
const ClStateStillPlaybackOfInternalMemory::Row ClStateStillPlaybackOfInternalMemory::s_judge[] = {
    {1, 0, REQ_MEMORY_STILL_COMPLETE, nullptr, STATE_CAMERA_WITH_IDLE, false},
    {2, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {3, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {4, 1, REQ_PLAYBACK_ERROR, nullptr, STATE_CAMERA_WITH_IDLE, false},
    {5, 0, REQ_MASS_STORAGE, onMassStorage, STATE_MASS_STORAGE, false},
    {6, 0, REQ_SWITCH_CAMERA, onForcedStop, STATE_CAMERA_WITH_IDLE, false},
    {7, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD_WITH_IDLE, false},
    {8, 1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {9, 1, REQ_EXT_INPUT, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {10, 1, REQ_UVC_START, onUvcStart, STATE_PREPARATION_FOR_UVC, false},
    {11, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {12, 0, REQ_STATUS_CHANGED, onForcedStop, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    {13, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
};

ClStateStillPlaybackOfInternalMemory::ClStateStillPlaybackOfInternalMemory()
{
    m_iStateId = STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY;
    using S = stAllSettingValue_t;
    const stSETTING_WORD_t words[] = {
        {&S::iRecordState, 0},      {&S::iMoviePlaybackState, 0}, {&S::iCameraOutputState, 0},
        {&S::iMassStorageState, 0}, {&S::iUvcModeState, 0},       {&S::iPlaybackLastTime, 0},
        {&S::iPlaybackTime, 0},     {&S::iStillCapturedState, 0},
    };
    writeSettingWords(words);
    // A status change left over from before this state would otherwise be served by row 12 as soon
    // as the judge runs, and would end the playback that has just started.
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

int ClStateStillPlaybackOfInternalMemory::initialize()
{
    LOG_DEBUG("ClStateStillPlaybackOfInternalMemory");
    // The exact file's size, so that "TEST0000.JPG.bak" and the like do not count as the still.
    checkInternalStill(block());
    // Without the still no camera command is sent. The state does not change here: the flag is
    // left for the first execute(), which makes the way back to the camera.
    if (block().iInternalStillState != 1) {
        LOG_ERROR("NO DATA in Internal memory");
        m_bPlaybackSucceeded = false;
        return AbstState::initialize();
    }
    // No completion notice after a failed command, the rotation's included.
    m_bPlaybackSucceeded = still_playback::runCameraSteps(kPlayback, STATE_SEND_ORIGIN);
    if (m_bPlaybackSucceeded) {
        // A notice that cannot be queued is logged; the state loop goes on.
        state_answer::sendMemoryStillCompleteNotice(STATE_SEND_ORIGIN);
    }
    return AbstState::initialize();
}

// The first tick only reports how the entry went and does not judge. Requests that came in
// meanwhile keep their bits and are looked at from the second tick on, or by the next state if the
// start failed.
AbstState* ClStateStillPlaybackOfInternalMemory::execute()
{
    if (!m_bFirstTickDone) {
        m_bFirstTickDone = true;
        if (m_bPlaybackSucceeded) {
            LOG_DEBUG("success playback still internal memory");
            offerUserActivity();
            return nullptr;
        }
        LOG_ERROR("failed playback still internal memory");
        // The commands may have failed halfway, for example at the playback channel, after the
        // change to the playback mode had gone through. The stop is therefore called before the
        // camera state is made; it is also called when no still was found.
        ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
        return createState(STATE_CAMERA_WITH_IDLE);
    }
    // Called ahead of the judge, so it also runs on the tick whose request ends the playback.
    still_playback::keepAwake(m_iPowerSaveCount);
    return judgeNextStateTransition();
}

// When no row's request is pending, one other request is discarded per tick, so requests missing
// from the table do not pile up for the next state.
AbstState* ClStateStillPlaybackOfInternalMemory::judgeNextStateTransition()
{
    return judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
}

// Runs after the request bit is cleared and before the mass-storage state is created, so the
// camera is told to leave playback first. The action returns nothing, so the change of state
// follows whatever the command's result.
void ClStateStillPlaybackOfInternalMemory::onMassStorage(ClStateStillPlaybackOfInternalMemory&, const Origin& o)
{
    modeLive("failed stop playback of internal memory", o);
}

void ClStateStillPlaybackOfInternalMemory::onUvcStart(ClStateStillPlaybackOfInternalMemory&, const Origin& o)
{
    modeLive("failed stop playback internal memory", o);
}

// Shared by the camera switch and the HDMI status change. As with the other actions, the stop is
// called before the next state's constructor runs.
void ClStateStillPlaybackOfInternalMemory::onForcedStop(ClStateStillPlaybackOfInternalMemory&, const Origin&)
{
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
}
