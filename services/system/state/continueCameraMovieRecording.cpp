// Continued movie recording: the preview set-up on entry, the first tick's answer, then the judge, which leaves
// itself at the recording's end.
#include "continueCameraMovieRecording.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "dcfcontroller.h"
#include "requestWords.h"
#include "stateWords.h"
#include "zuvocamlink.h"

#include <memory>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

constexpr unsigned int kModeLive = 2;
constexpr unsigned int kRotateUpright = 2;
constexpr unsigned int kMovieImageType = 1;

// Binds a key and a form at compile time, so a table row can name a plain answer without a handler
// of its own.
template <eANSWER_KEY Key, eANSWER_FORM Form>
constexpr auto answer = answerAction<ClStateContinueMovieRecording, Key, Form>;

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

// Looked up anew on each call. The state machine and its setting block must exist before this
// state is built.
stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 1},      {&S::iSwitchInputState, 0}, {&S::iCameraOutputState, 0},
    {&S::iMassStorageState, 0}, {&S::iUvcModeState, 0},     {&S::iScreenOutputState, 0},
    {&S::iMoviePlaybackState, 0},
};
const stSETTING_WORD_t kClearedWords[] = {
    {&S::iPlaybackTime, 0}, {&S::iPlaybackLastTime, 0}, {&S::iStillCapturedState, 0},
};

}  // namespace

// Rows that end the recording through a handler below keep STATE_NONE: the handler asks for the
// stop and notes the next state, and the state stays until row 20 or 21 reports the end. Rows 12
// to 14 name their next state in the table instead.
const ClStateContinueMovieRecording::Row ClStateContinueMovieRecording::s_judge[] = {
    {1, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {2, 0, REQ_STILL_CAPTURE, onStillCapture<ClStateContinueMovieRecording>, STATE_NONE, false},
    {3, 0, REQ_SWITCH_CAMERA, answer<eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok>, STATE_NONE, false},
    {4, 1, REQ_WHITEBOARD, answer<eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok>, STATE_NONE, false},
    {5, 1, REQ_PLAY_SELECTION, answer<eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>, STATE_NONE, false},
    {6, 1, REQ_EXT_INPUT, answer<eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>, STATE_NONE, false},
    {7, 0, REQ_SD_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {8, 0, REQ_USB_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {9, 0, REQ_SD_VIDEO_PLAYBACK, nullptr, STATE_NONE, false},
    {10, 0, REQ_MASS_STORAGE, onMassStorage, STATE_NONE, false},
    {11, 0, REQ_SD_FORMAT, onSdFormat, STATE_NONE, false},
    {12, 0, REQ_VIDEO_4GB_LIMIT, on4gbLimit<ClStateContinueMovieRecording>, STATE_MOVIE_RECORDING, false},
    {13, 0, REQ_VIDEO_2HOUR_LIMIT, on2hourLimit<ClStateContinueMovieRecording>, STATE_MOVIE_RECORDING, false},
    {14, 0, REQ_VIDEO_MEDIA_FULL, onMediaFull<ClStateContinueMovieRecording>, STATE_CAMERA_WITH_IDLE, false},
    {15, 1, REQ_RECORD_ACTION_START, answer<eANSWER_KEY::Record, eANSWER_FORM::Ok>, STATE_NONE, false},
    {16, 1, REQ_RECORD_STOP, onRecordStop, STATE_NONE, false},
    {17, 1, REQ_UVC_START, onUvcStart, STATE_NONE, false},
    {18, 0, REQ_RESOLUTION_CHANGE, answer<eANSWER_KEY::Resolution, eANSWER_FORM::Busy>, STATE_NONE, false},
    {19, 0, REQ_STATUS_CHANGED, onStatusChanged, STATE_NONE, false},
    {20, 1, REQ_VIDEO_SUCCESS, onVideoSuccess, STATE_NONE, false},
    {21, 1, REQ_VIDEO_FAILURE, onVideoFailure, STATE_NONE, false},
    {22, 1, REQ_FORCE_CAMERA, onForceCamera, STATE_NONE, false},
};

ClStateContinueMovieRecording::ClStateContinueMovieRecording()
    : AbstStateMovieRecording("system error", STATE_CAMERA_WITH_IDLE)
{
    m_iStateId = STATE_CONTINUE_MOVIE_RECORDING;
    writeSettingWords(kEntryWords);
    // Reports of an earlier recording are not this one's.
    ClStateMachine::setRequest(REQ_VIDEO_SUCCESS, 1, 0);
    // Word 1 and value 0 clear the same bits that rows 20 and 21 test. A report left standing
    // would set m_IsEndReported at the first judging and end the new recording at once.
    ClStateMachine::setRequest(REQ_VIDEO_FAILURE, 1, 0);
    writeSettingWords(kClearedWords);
}

// A failed set-up is not returned from here. It is only noted in m_IsSetupSucceeded and the end
// reason, and the first tick turns it into the notice, the answer and the change of state.
int ClStateContinueMovieRecording::initialize()
{
    LOG_DEBUG("initialize ClStateContinueMovieRecording");
    block().iRotationState = 0;
    if (!setUpPreview()) {
        m_IsSetupSucceeded = false;
        m_RecordEndReason = "save failed";
    }
    // The path is taken also after a failed step: a failure report finds its empty files.
    const auto sd = std::make_unique<dcf::ClDcfController>(dcf::DCF_DEVICE_SD);
    // The controller lives only until the end of initialize; the path is what stays, for the later
    // clean-up of files.
    m_RecordFilePath = sd->getNextFileInfo(kMovieImageType, "(MP4|JPG|JPEG)").fullPath;
    return AbstState::initialize();
}

// The steps run in a fixed order and the first failure ends them, so a later step never runs on a
// failed earlier one. The same four words go through all three calls, so whatever one call writes
// there reaches the next.
bool ClStateContinueMovieRecording::setUpPreview()
{
    unsigned int words[4] = {0, 0, 0, 0};
    // Only a negative result counts as failure here, while the two calls below fail on any nonzero
    // value: a 1 passes here but would stop the set-up there.
    if (camera().setRotate(kRotateUpright, words) < 0) {
        LOG_ERROR("Failed setRotate");
        return false;
    }
    if (ClZuvoFunctionExecution::getInstance()->setUsecaseForRecording(words) != 0) {
        LOG_ERROR("Failed setAspectRatioForSwitchInput()");
        return false;
    }
    if (camera().setPreviewConfInputSize(0, words) != 0) {
        LOG_ERROR("Failed setPreviewConfInputSize");
        return false;
    }
    return true;
}

// The first tick only answers for the set-up. Power-saving counting and the judge start with the
// second tick, so requests that arrive earlier are not judged before then.
AbstState* ClStateContinueMovieRecording::execute()
{
    if (!m_IsFirstExecuteDone) {
        m_IsFirstExecuteDone = true;
        return firstExecute();
    }
    countPowerSaving();
    return judgeNextStateTransition();
}

AbstState* ClStateContinueMovieRecording::firstExecute()
{
    if (m_IsSetupSucceeded) {
        LOG_DEBUG("success recording");
        offerUserActivity();
        state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
        // No new state: the recording goes on and the next tick reaches the judge.
        return nullptr;
    }
    LOG_ERROR("failed recording");
    unsigned int words[4] = {0, 0, 0, 0};
    // After a failed set-up the camera is put back to live mode. A failure here is only logged,
    // since the notice, the Busy answer and the way out must follow in either case.
    if (camera().setChangeMode(kModeLive, words) != 0) {
        LOG_ERROR("failed stop recording");
    }
    state_answer::sendOutcomeNotice("video", m_RecordEndReason, STATE_SEND_ORIGIN);
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy, STATE_SEND_ORIGIN);
    // Leaves at once, without waiting for an end report; the judge never runs for this object.
    return createState(STATE_CAMERA_WITH_IDLE);
}

AbstState* ClStateContinueMovieRecording::judgeNextStateTransition()
{
    // The table runs before the flag is read, because its rows 20 and 21 set the flag. A report
    // therefore ends the state in the same tick in which it is judged.
    AbstState* next = judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
    // An end report leaves for the state the stop requests before it named.
    return m_IsEndReported ? createState(m_NextStateId) : next;
}

// Asks for the stop and notes where to go, but does not leave. A later request overwrites the
// target: a record stop followed by a UVC start before the end report leads to the UVC
// preparation, not to the camera.
void ClStateContinueMovieRecording::stopFor(int32_t nextStateId)
{
    sendStopOnce();
    m_NextStateId = nextStateId;
}

// A record start during the recording acts as a stop. It returns through the idle set-up, whereas
// onRecordStop goes back without idle.
void ClStateContinueMovieRecording::onRecordStart(ClStateContinueMovieRecording& s, const Origin&)
{
    s.stopFor(STATE_CAMERA_WITH_IDLE);
}

void ClStateContinueMovieRecording::onMassStorage(ClStateContinueMovieRecording& s, const Origin& o)
{
    s.sendStopOnce();
    state_answer::sendOutcomeNotice("video", "change setting recording end", o);
    s.m_NextStateId = STATE_MASS_STORAGE;
}

void ClStateContinueMovieRecording::onSdFormat(ClStateContinueMovieRecording& s, const Origin& o)
{
    s.sendStopOnce();
    s.endNotice("no sd recording end", o);
    s.m_NextStateId = STATE_CAMERA_WITH_IDLE;
}

void ClStateContinueMovieRecording::onRecordStop(ClStateContinueMovieRecording& s, const Origin&)
{
    s.stopFor(STATE_CAMERA_WITHOUT_IDLE);
}

void ClStateContinueMovieRecording::onUvcStart(ClStateContinueMovieRecording& s, const Origin& o)
{
    s.sendStopOnce();
    s.endNotice("change setting recording end", o);
    s.m_NextStateId = STATE_PREPARATION_FOR_UVC_WITH_IDLE;
}

// A nonzero iResolutionState turns the change down with Busy and the recording goes on. At 0 the
// recording is stopped, and the way leads to the HDMI-to-camera state after the end report.
void ClStateContinueMovieRecording::onStatusChanged(ClStateContinueMovieRecording& s, const Origin& o)
{
    if (block().iResolutionState != 0) {
        state_answer::sendAnswer(eANSWER_KEY::Resolution, eANSWER_FORM::Busy, o);
        return;
    }
    s.sendStopOnce();
    s.endNotice("change setting recording end", o);
    s.m_NextStateId = STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE;
}

// The client's record answer is sent only now, when the end is reported, not when the stop was
// asked for.
void ClStateContinueMovieRecording::onVideoSuccess(ClStateContinueMovieRecording& s, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Ok, o);
    s.m_IsEndReported = true;
}

// A failed end leaves just as a good one does, for the state noted in m_NextStateId; only the
// clean-up, the notice and the Busy answer differ. The log entry carries the judge's place from
// the origin, not this handler's.
void ClStateContinueMovieRecording::onVideoFailure(ClStateContinueMovieRecording& s, const Origin& o)
{
    s.removeEmptyFiles();
    logError(o.function, o.file, o.line, "stop recording failure");
    state_answer::sendOutcomeNotice("video", "save failed", o);
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, o);
    s.m_IsEndReported = true;
}

// Waits for the end report like the other stops, whereas the comparison states go to
// STATE_FORCE_CAMERA straight from their table.
void ClStateContinueMovieRecording::onForceCamera(ClStateContinueMovieRecording& s, const Origin&)
{
    s.stopFor(STATE_FORCE_CAMERA);
}
