// Movie playback from the SD card: the card and file checks and the camera's playback set-up on entry, the first
// tick's report, the keep-alive for auto power-off, and the judge with play, pause, seek, repeat and the stop-then-leave
// ways out.
#include "moviePlaybackSd.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "mediaPath.h"
#include "playbackMedia.h"
#include "playbackSteps.h"
#include "requestWords.h"
#include "stateWords.h"
#include "zuvocamlink.h"

#include <chrono>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

// Plays one chosen movie by commanding the camera and leaves only after the camera has had the
// chance to report the stop. initialize() runs the checks and set-up, and the first execute()
// reports success or cleans up and goes to the thumbnail state. Later ticks count down the timers
// and walk the judge table, whose actions choose a way out through stopAndLeave(). The actions
// share iMoviePlaybackState in the setting block: 0 for nothing playing, 1 for playing, 2 for
// paused. Positions are in seconds, the current one in the setting block and the requested one in
// the state machine.
constexpr eCAMLINK_PLAYBACK_OPE_STATUS kOpStop = 2;
constexpr eCAMLINK_PLAYBACK_OPE_STATUS kOpPlay = 3;
constexpr eCAMLINK_PLAYBACK_OPE_STATUS kOpPause = 4;
constexpr eCAMLINK_PLAYBACK_OPE_STATUS kOpPlayFrom = 7;
constexpr eCAMLINK_PLAYBACK_OPE_VIDEO_SPEED_SETTING kSpeed = 3;
constexpr eCAMLINK_CHANGE_MODE kModeReconfigure = 1;
constexpr eCAMLINK_CHANGE_MODE kModePlayback = 9;
constexpr const char* kMovieType = "mp4";
constexpr const char* kPlaybackFailed = "playback failed";
constexpr std::chrono::milliseconds kSettle{500};

// The machine pointer and its setting block are dereferenced unchecked, so both must exist before
// this state is constructed; the constructor already writes through them.
stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

ClStateMachine& machine()
{
    return *ClStateMachine::s_pInstance;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

// The check's log line; false when the movie cannot be played.
bool movieFound(const playback_media::stPICK_t& pick, const state_answer::stSEND_ORIGIN_t& o)
{
    switch (pick.kind) {
    case playback_media::ePICK_t::Missing:
        logError(o.function, o.file, o.line, "%s/%s:file is not existed", pick.directory.c_str(), pick.name.c_str());
        return false;
    case playback_media::ePICK_t::Empty:
        logError(o.function, o.file, o.line, "%s/%s:file size is 0 byte", pick.directory.c_str(), pick.name.c_str());
        return false;
    case playback_media::ePICK_t::Present:
        break;
    }
    return true;
}

// value is the position in seconds for a pause or a play from a point, and 0 for a plain play or a
// stop. A negative result is logged here, so callers that ignore it still leave a trace in the
// log.
int playbackOperation(eCAMLINK_PLAYBACK_OPE_STATUS code, unsigned int value, const state_answer::stSEND_ORIGIN_t& o)
{
    unsigned int answer[4] = {0, 0, 0, 0};
    const int result = camera().setPlaybackOperation(code, value, kSpeed, answer);
    if (result < 0) {
        logError(o.function, o.file, o.line, "Failed setPlaybackOperation");
    }
    return result;
}

void modeLive(const state_answer::stSEND_ORIGIN_t& o)
{
    playback_steps::modeLive("failed stop playback sd", o);
}

void rotateBack(const state_answer::stSEND_ORIGIN_t& o)
{
    playback_steps::rotateBack("Failed setRotation", o);
}

void rotateBackAndModeLive(const state_answer::stSEND_ORIGIN_t& o)
{
    rotateBack(o);
    modeLive(o);
}

// Blocks the calling thread for 500 ms between the screen request and the return to live mode, so
// no tick or request of this state is handled meanwhile.
void playSelectionAfterStop(const state_answer::stSEND_ORIGIN_t& o)
{
    state_answer::sendScreenRequest("play selection", o);
    AbstState::waitBlocking(kSettle);
    modeLive(o);
}

// Runs as the after step of stopAndLeave(), so the old movie's position and length are cleared
// even while the stop report is still awaited.
void clearPlaybackTimes(const state_answer::stSEND_ORIGIN_t&)
{
    block().iPlaybackTime = 0;
    block().iPlaybackLastTime = 0;
}

void sendPlaybackTime(int32_t seconds, const state_answer::stSEND_ORIGIN_t& o)
{
    const am::json::Json body{{"dest", "event"}, {"src", "system"}, {"playback time", seconds}};
    if (sendToService("event", IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY, body) < 0) {
        logError(o.function, o.file, o.line, "Failed sender");
    }
}

// One set-up step of the entry: the command, its failure text, and whether any result but 0 fails it
// (else only a negative one).
struct stSTART_STEP_t {
    int (*run)(unsigned int* answer);
    const char* failureText;
    bool nonZeroFails;
};

// Run from top to bottom by startPlayback(), which ends at the first failure without undoing
// earlier steps. The mode change to playback comes near the end, after input, aspect ratio and
// rotation are set, and the channel is chosen in that mode.
const stSTART_STEP_t kSetup[] = {
    {[](unsigned int* a) { return camera().setChangeMode(kModeReconfigure, a); }, "Failed setChangeMode", true},
    {[](unsigned int* a) { return library().updateVideoRecordingSetting(a); }, "Failed updateVideoRecordingSetting",
     false},
    {[](unsigned int* a) { return camera().setZuvoRgbInputSwitching(0, a); }, "Failed setZuvoRgbInputSwitching", true},
    {[](unsigned int* a) { return camera().setZuvoHdmiComnandUsecase480p(0, a); },
     "Failed setZuvoHdmiComnandUsecase480p", false},
    {[](unsigned int* a) { return library().setAspectRatioForSwitchInput(a); }, "Failed setAspectRatioForSwitchInput()",
     true},
    {[](unsigned int* a) {
         // The recorded rotation is reset only when the camera accepted the input size, so a
         // failed step leaves the setting block with its former value.
         const int result = camera().setPreviewConfInputSize(0, a);
         if (result == 0) {
             block().iPlaybackRotation = 0;
         }
         return result;
     },
     "Failed setPreviewConfInputSize", true},
    {[](unsigned int* a) { return camera().setRotate(0, a); }, "Failed setRotate", false},
    {[](unsigned int* a) { return camera().setChangeMode(kModePlayback, a); }, "Failed setChangeMode", true},
    {[](unsigned int* a) { return camera().setPlaybackChannel(0, a); }, "Failed setPlaybackChannel", false},
};

}  // namespace

// Each row names STATE_NONE because the table itself never picks the next state: an action that
// wants to leave sets m_iLeaveTo, normally through stopAndLeave(). The refusals of record and
// resolution requests leave it alone, so the movie goes on.
const ClStateMoviePlaybackSd::Row ClStateMoviePlaybackSd::s_judge[] = {
    {1, 0, REQ_SWITCH_CAMERA, onSwitchCamera, STATE_NONE, false},
    {2, 1, REQ_WHITEBOARD, onWhiteboard, STATE_NONE, false},
    {3, 0, REQ_STILL_CAPTURE, onStillCapture, STATE_NONE, false},
    {4, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {5, 1, REQ_PLAY_SELECTION, onPlaySelection, STATE_NONE, false},
    {6, 1, REQ_EXT_INPUT, onExtInput, STATE_NONE, false},
    {7, 0, REQ_SD_VIDEO_PLAYBACK, onAnotherMovie, STATE_NONE, false},
    {8, 1, REQ_PLAYBACK_STOP, onStop, STATE_NONE, false},
    {9, 0, REQ_SD_STILL_PLAYBACK, onSdStillPlayback, STATE_NONE, false},
    {10, 0, REQ_USB_STILL_PLAYBACK, onUsbStillPlayback, STATE_NONE, false},
    {11, 0, REQ_PLAYBACK_PLAY, onPlay, STATE_NONE, false},
    {12, 0, REQ_PLAY_POINT, onSeek, STATE_NONE, false},
    {13, 0, REQ_PLAYBACK_PAUSE, onPause, STATE_NONE, false},
    {14, 0, REQ_PLAYBACK_VIDEO_SUCCESS, onPlaybackSuccess, STATE_NONE, false},
    {15, 0, REQ_MASS_STORAGE, onMassStorage, STATE_NONE, false},
    {16, 0, REQ_SD_FORMAT, onSdFormat, STATE_NONE, false},
    {17, 0, REQ_PLAYBACK_VIDEO_FAILURE, onPlaybackFailure, STATE_NONE, false},
    {18, 1, REQ_PLAYBACK_ERROR, onPlaybackError, STATE_NONE, false},
    {19, 1, REQ_RECORD_ACTION_START,
     answerAction<ClStateMoviePlaybackSd, eANSWER_KEY::Record, eANSWER_FORM::Busy>, STATE_NONE, false},
    {20, 1, REQ_RECORD_STOP, answerAction<ClStateMoviePlaybackSd, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {21, 1, REQ_UVC_START, onUvcStart, STATE_NONE, false},
    {22, 0, REQ_RESOLUTION_CHANGE,
     answerAction<ClStateMoviePlaybackSd, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>, STATE_NONE, false},
    {23, 0, REQ_STATUS_CHANGED, onStatusChanged, STATE_NONE, false},
    {24, 1, REQ_FORCE_CAMERA, onForceCamera, STATE_NONE, false},
    {25, 1, REQ_THUMBNAIL_DEVICE, onThumbnailDevice, STATE_NONE, false},
};

// Puts the shared settings into their playback values before any camera command is sent.
// iMoviePlaybackState stays 0 until initialize() has started the movie, so a failed entry never
// counts as a running one.
ClStateMoviePlaybackSd::ClStateMoviePlaybackSd()
{
    m_iStateId = STATE_MOVIE_PLAYBACK_SD;
    using S = stAllSettingValue_t;
    const stSETTING_WORD_t words[] = {
        {&S::iRecordState, 0},         {&S::iCameraOutputState, 0}, {&S::iMassStorageState, 0},
        {&S::iUvcModeState, 0},        {&S::iMoviePlaybackState, 0}, {&S::iScreenOutputState, 0},
        {&S::iPlaybackLastTime, 0},    {&S::iSwitchInputState, 9},  {&S::iStillCapturedState, 0},
        {&S::iCompareSelect, 3},
    };
    writeSettingWords(words);
    machine().m_iPlaybackTime = 0;
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

// Clears the same shared words that a following movie state uses. When onAnotherMovie() leaves for
// this very state, the old object must be gone before the new one's initialize() sets
// iMoviePlaybackState to 1, or that mark would be lost.
ClStateMoviePlaybackSd::~ClStateMoviePlaybackSd()
{
    stAllSettingValue_t& settings = block();
    settings.iPlaybackTime = 0;
    settings.iMoviePlaybackState = 0;
    settings.iPlaybackLastTime = 0;
    machine().m_iPlaybackTime = 0;
}

// A failed start is not returned as an error: it is kept in m_bPlaybackStarted, and the first
// execute() does the notice and the clean-up.
int ClStateMoviePlaybackSd::initialize()
{
    LOG_DEBUG("ClStateMoviePlaybackSd");
    m_bPlaybackStarted = startPlayback();
    if (m_bPlaybackStarted) {
        block().iMoviePlaybackState = 1;
    } else {
        m_strDetail = kPlaybackFailed;
    }
    return AbstState::initialize();
}

// Cheap checks come first, so a missing card or an empty file ends the entry before the camera's
// mode is touched. Later failures return with the camera partly set up; the first tick then sends
// the stop, the rotation and the live mode.
bool ClStateMoviePlaybackSd::startPlayback()
{
    if (block().iSdMountState != 1) {
        return false;
    }
    switch (playback_media::checkMount(media_path::kSdRoot)) {
    case playback_media::eMOUNT_t::NotStarted:
        LOG_ERROR("error:%s", playback_media::mountCheckText(media_path::kSdRoot).c_str());
        return false;
    case playback_media::eMOUNT_t::NotMounted:
        LOG_ERROR("Path does not exist");
        return false;
    case playback_media::eMOUNT_t::Mounted:
        break;
    }
    const playback_steps::stPLAY_PARAM_t movie = playback_steps::playParams();
    if (!movieFound(playback_media::checkCameraPick(media_path::kSdRoot, movie.path), STATE_SEND_ORIGIN)) {
        return false;
    }
    unsigned int answer[4] = {0, 0, 0, 0};
    for (const auto& step : kSetup) {
        const int result = step.run(answer);
        // A result of 1, for example, fails setChangeMode but passes updateVideoRecordingSetting;
        // a result of -1 fails both.
        if (step.nonZeroFails ? result != 0 : result < 0) {
            LOG_ERROR("%s", step.failureText);
            return false;
        }
    }
    // The camera reads the card itself: it is given the path as chosen, backslashes and all.
    LOG_INFO("play file name:%s", movie.path.c_str());
    // The path text must be in the camera's memory before setPlaybackFilePath, which passes only
    // the file number and type.
    if (camera().writeString(CAMLINK_PATH_PHYS_ADDR, movie.path.c_str()) < 0) {
        LOG_ERROR("Failed writeString");
        return false;
    }
    LOG_INFO("play file num:%d", movie.number);
    if (camera().setPlaybackFilePath(static_cast<unsigned int>(movie.number), kMovieType, answer) < 0) {
        LOG_ERROR("Failed setPlaybackFilePath");
        return false;
    }
    if (playbackOperation(kOpPlay, 0, STATE_SEND_ORIGIN) < 0) {
        return false;
    }
    if (library().setMovieAudioOutput() != 0) {
        LOG_ERROR("Failed setMovieAudioOutput()");
        return false;
    }
    return true;
}

// The first tick only settles the entry's outcome, so requests already waiting are judged from the
// second tick on. After a failed start it waits 500 ms behind the notice, undoes the camera set-up
// and leaves, without waiting for a stop report.
AbstState* ClStateMoviePlaybackSd::execute()
{
    if (!m_bFirstTickDone) {
        m_bFirstTickDone = true;
        if (m_bPlaybackStarted) {
            LOG_DEBUG("success playback video sd");
            // The picture source is the playback now: a "switch input" to it is done.
            state_answer::sendOwedAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
            playback_steps::offerUserActivity();
            return nullptr;
        }
        LOG_ERROR("failed playback video sd");
        state_answer::sendPlaybackNotice(m_strDetail, STATE_SEND_ORIGIN);
        AbstState::waitBlocking(kSettle);
        playbackOperation(kOpStop, 0, STATE_SEND_ORIGIN);
        rotateBack(STATE_SEND_ORIGIN);
        modeLive(STATE_SEND_ORIGIN);
        return createState(STATE_THUMBNAIL);
    }
    // The count moves only while low-power mode is on. Starting from 6000, the 6000th such tick
    // offers user activity and starts the count again.
    if (block().iLowPowerMode != 0 && --m_iKeepAliveCount <= 0) {
        m_iKeepAliveCount = kKeepAliveTicks;
        playback_steps::offerUserActivity();
    }
    // A camera that never reports the stop does not keep the playback for ever.
    if (m_bStopPending && ++m_iStopWaitCount >= kStopWaitTicks) {
        LOG_ERROR("no playback stop report in %d ticks, leaving for state %d", kStopWaitTicks, m_iNextStateId);
        // stopCompleted() copies the remembered target into m_iLeaveTo, which is used directly
        // here; a call of the judge in between would reset it to STATE_NONE and lose the way out.
        stopCompleted();
        return createState(m_iLeaveTo);
    }
    return judgeNextStateTransition();
}

// m_iLeaveTo is valid for one call only and is reset first, so a choice from an earlier tick
// cannot cause a late change of state. While a stop is pending the walk goes on, because the
// camera's report arrives as one of these requests.
AbstState* ClStateMoviePlaybackSd::judgeNextStateTransition()
{
    m_iLeaveTo = STATE_NONE;
    if (walkJudgeTable(*this, s_judge, STATE_SEND_ORIGIN).outcome == eJUDGE_WALK_t::NonePending) {
        discardOneRequest();
        return nullptr;
    }
    return m_iLeaveTo == STATE_NONE ? nullptr : createState(m_iLeaveTo);
}

// The after step runs right behind the stop command, whether that succeeded or not, and before the
// camera's report. A second call during the wait sends the stop again, replaces the target and
// restarts the 300 ticks.
void ClStateMoviePlaybackSd::stopAndLeave(int target, fnSTEP after, const Origin& origin)
{
    const bool stopFailed = playbackOperation(kOpStop, 0, origin) < 0;
    if (after != nullptr) {
        after(origin);
    }
    // With nothing playing no stop report is to be expected, so waiting would only run into the
    // timeout. A paused movie has state 2 and does wait.
    if (block().iMoviePlaybackState == 0) {
        m_iLeaveTo = target;
        return;
    }
    m_iNextStateId = target;
    m_bStopPending = true;
    m_iStopWaitCount = 0;
    // A rejected stop brings no report to wait for; setting m_iLeaveTo lets the judge leave in
    // this same call.
    if (stopFailed) {
        m_iLeaveTo = target;
    }
}

// Needs the target that stopAndLeave() stored. It only prepares the change; the caller, execute()
// or the judge, creates the state.
void ClStateMoviePlaybackSd::stopCompleted()
{
    m_bStopPending = false;
    block().iMoviePlaybackState = 0;
    m_iLeaveTo = m_iNextStateId;
}

void ClStateMoviePlaybackSd::onSwitchCamera(ClStateMoviePlaybackSd& s, const Origin& o)
{
    library().forcedFunctionStop();
    state_answer::sendScreenRequest("camera live", o);
    s.stopAndLeave(STATE_CAMERA_WITH_IDLE, nullptr, o);
}

void ClStateMoviePlaybackSd::onWhiteboard(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_WHITEBOARD_WITH_IDLE, nullptr, o);
}

void ClStateMoviePlaybackSd::onStillCapture(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.m_strDetail.clear();
    logDebug(o.function, o.file, o.line, "STILL Failure");
    state_answer::sendOutcomeNotice("still", s.m_strDetail, o);
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, o);
}

void ClStateMoviePlaybackSd::onRecordStart(ClStateMoviePlaybackSd& s, const Origin& o)
{
    logDebug(o.function, o.file, o.line, "Rec Failure");
    s.m_strDetail.clear();
    state_answer::sendOutcomeNotice("video", s.m_strDetail, o);
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, o);
}

void ClStateMoviePlaybackSd::onPlaySelection(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_PLAY_SELECTION_SCREEN, playSelectionAfterStop, o);
}

void ClStateMoviePlaybackSd::onExtInput(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_EXT_INPUT, modeLive, o);
}

// The chosen path is already the new movie's, so it is checked before the old one is stopped. A
// good file leaves for a fresh object of this same state, which reads the path again and runs the
// whole set-up.
void ClStateMoviePlaybackSd::onAnotherMovie(ClStateMoviePlaybackSd& s, const Origin& o)
{
    const playback_media::stPICK_t pick = playback_media::checkCameraPick(media_path::kSdRoot, playback_steps::playParams().path);
    s.m_strDetail.clear();
    if (!movieFound(pick, o)) {
        s.m_strDetail = kPlaybackFailed;
    }
    s.stopAndLeave(STATE_MOVIE_PLAYBACK_SD, clearPlaybackTimes, o);
    if (!s.m_strDetail.empty()) {
        state_answer::sendPlaybackNotice(s.m_strDetail, o);
        AbstState::waitBlocking(kSettle);
        rotateBack(o);
        modeLive(o);
        // Overrides the target and any pending wait: with no movie to play next, the thumbnail
        // state is entered in this judge call.
        s.m_iLeaveTo = STATE_THUMBNAIL;
    }
}

void ClStateMoviePlaybackSd::onStop(ClStateMoviePlaybackSd& s, const Origin& o)
{
    library().forcedFunctionStop();
    machine().waitPowerOff();
    s.stopAndLeave(STATE_THUMBNAIL, rotateBackAndModeLive, o);
}

void ClStateMoviePlaybackSd::onSdStillPlayback(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_STILL_PLAYBACK_SD, modeLive, o);
}

void ClStateMoviePlaybackSd::onUsbStillPlayback(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_STILL_PLAYBACK_USB, modeLive, o);
}

// Picks between a plain play, a play from the requested point and reopening the movie. Paused at
// 42 s, both positions are 42, so kOpPlayFrom is sent with 42. After the movie has ended with the
// point at 0, kOpPlay starts it from the beginning.
void ClStateMoviePlaybackSd::onPlay(ClStateMoviePlaybackSd&, const Origin& o)
{
    stAllSettingValue_t& settings = block();
    const int32_t point = machine().m_iPlaybackTime;
    if (settings.iMoviePlaybackState == 0) {
        if (point <= 0) {
            playbackOperation(kOpPlay, 0, o);
        } else {
            playbackOperation(kOpPlayFrom, static_cast<unsigned int>(point), o);
        }
    } else if (settings.iPlaybackTime <= 0) {
        // Without a known position the movie is reopened: this request leads to onAnotherMovie(),
        // which stops it and enters this state anew.
        ClStateMachine::setRequest(REQ_SD_VIDEO_PLAYBACK, 0, 1);
    } else {
        playbackOperation(kOpPlayFrom, static_cast<unsigned int>(point), o);
    }
    settings.iMoviePlaybackState = 1;
}

void ClStateMoviePlaybackSd::onSeek(ClStateMoviePlaybackSd&, const Origin& o)
{
    stAllSettingValue_t& settings = block();
    const int32_t point = machine().m_iPlaybackTime;
    // Nothing is moving, so only the clients are told the new time. The point stays in the state
    // machine, where the next onPlay() finds it.
    if (settings.iMoviePlaybackState == 0 || settings.iMoviePlaybackState == 2) {
        sendPlaybackTime(point, o);
        return;
    }
    if (settings.iMoviePlaybackState != 1 || settings.iPlaybackLastTime <= 1) {
        return;
    }
    if (point > 0) {
        // A seek in a running movie is a pause at the point followed by a play request. For point
        // 30, iPlaybackTime becomes 30, so onPlay() sees a position above 0 and sends kOpPlayFrom
        // with 30 instead of reopening the movie.
        playbackOperation(kOpPause, static_cast<unsigned int>(point), o);
        settings.iPlaybackTime = point;
        ClStateMachine::setRequest(REQ_PLAYBACK_PLAY, 0, 1);
    } else {
        ClStateMachine::setRequest(REQ_SD_VIDEO_PLAYBACK, 0, 1);
    }
}

void ClStateMoviePlaybackSd::onPause(ClStateMoviePlaybackSd&, const Origin& o)
{
    stAllSettingValue_t& settings = block();
    // The constructor sets the length to 0, so a pause, like a seek in a running movie, is ignored
    // until a length above 1 has been stored.
    if (settings.iPlaybackLastTime <= 1) {
        return;
    }
    const int32_t now = settings.iPlaybackTime;
    playbackOperation(kOpPause, static_cast<unsigned int>(now), o);
    settings.iMoviePlaybackState = 2;
    machine().m_iPlaybackTime = now;
    logInfo(o.function, o.file, o.line, "pause. play time = %d(s)", now);
}

// The same report ends a stop ordered by stopAndLeave() and a movie that ran out, and
// m_bStopPending tells them apart. It must be tested first, or repeat mode would restart a movie
// that is being left.
void ClStateMoviePlaybackSd::onPlaybackSuccess(ClStateMoviePlaybackSd& s, const Origin& o)
{
    stAllSettingValue_t& settings = block();
    if (s.m_bStopPending) {
        s.stopCompleted();
        return;
    }
    machine().m_iPlaybackTime = 0;
    if (settings.iRepeatMode != 1) {
        // With the state at 0 this object stays, ready for another play, and a later way out no
        // longer waits for a report.
        settings.iMoviePlaybackState = 0;
        return;
    }
    logInfo(o.function, o.file, o.line, "play file name:%s", playback_steps::playParams().path.c_str());
    playbackOperation(kOpPlay, 0, o);
    settings.iMoviePlaybackState = 1;
}

void ClStateMoviePlaybackSd::onMassStorage(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_MASS_STORAGE, modeLive, o);
}

void ClStateMoviePlaybackSd::onSdFormat(ClStateMoviePlaybackSd& s, const Origin& o)
{
    library().forcedFunctionStop();
    state_answer::sendMediaRemovedNotice(o);
    s.stopAndLeave(STATE_CAMERA_WITH_IDLE, nullptr, o);
}

void ClStateMoviePlaybackSd::onPlaybackFailure(ClStateMoviePlaybackSd& s, const Origin& o)
{
    logError(o.function, o.file, o.line, "failed playback video sd");
    onPlaybackError(s, o);
}

void ClStateMoviePlaybackSd::onPlaybackError(ClStateMoviePlaybackSd& s, const Origin& o)
{
    state_answer::sendPlaybackNotice(s.m_strDetail, o);
    AbstState::waitBlocking(kSettle);
    library().forcedFunctionStop();
    s.stopAndLeave(STATE_THUMBNAIL, rotateBackAndModeLive, o);
}

void ClStateMoviePlaybackSd::onUvcStart(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_PREPARATION_FOR_UVC, rotateBackAndModeLive, o);
}

// The rotation is put back before the stop here, unlike in the other ways out, and no live-mode
// command is sent.
void ClStateMoviePlaybackSd::onStatusChanged(ClStateMoviePlaybackSd& s, const Origin& o)
{
    library().forcedFunctionStopForPlaybackMode();
    rotateBack(o);
    s.stopAndLeave(STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, nullptr, o);
}

void ClStateMoviePlaybackSd::onForceCamera(ClStateMoviePlaybackSd& s, const Origin& o)
{
    s.stopAndLeave(STATE_FORCE_CAMERA, nullptr, o);
}

void ClStateMoviePlaybackSd::onThumbnailDevice(ClStateMoviePlaybackSd& s, const Origin& o)
{
    library().forcedFunctionStop();
    s.stopAndLeave(STATE_THUMBNAIL, rotateBackAndModeLive, o);
}
