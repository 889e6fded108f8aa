// Movie recording: the start in initialize, the first tick's report, the settle and leave delays, the judge.
#include "cameraMovieRecording.h"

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

constexpr unsigned int kModeLive = 2;  // ends a running recording
constexpr uint32_t kFilePathBuffer = 0x4FE90050u;
constexpr unsigned int kMovieImageType = 1;
constexpr unsigned int kSubHdmiStatus = 0x200;

// Reads through the state machine's instance at each call, so the instance and its settings block
// must exist before anything in this file runs.
stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

// A start under way (the first tick sets 1 once it is confirmed); the camera picture not on the output.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 2},       {&S::iSwitchInputState, 0}, {&S::iCameraOutputState, 0},
    {&S::iMassStorageState, 0},  {&S::iUvcModeState, 0},     {&S::iScreenOutputState, 0},
    {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},    {&S::iPlaybackLastTime, 0},
    {&S::iStillCapturedState, 0},
};

}  // namespace

// The second column is the same number that setRequest takes as its second argument, as for
// REQ_VIDEO_SUCCESS, which the constructor clears with 1. The actions that stop the recording
// leave STATE_NONE in their row and put the target into m_NextStateId instead: the change has to
// wait for the camera's video report, and execute makes the new state after that.
const ClStateMovieRecording::Row ClStateMovieRecording::s_judge[] = {
    {1, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {2, 0, REQ_STILL_CAPTURE, onStillCapture<ClStateMovieRecording>, STATE_NONE, false},
    {3, 0, REQ_SWITCH_CAMERA, answerAction<ClStateMovieRecording, eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok>,
     STATE_NONE, false},
    {4, 1, REQ_PLAY_SELECTION, answerAction<ClStateMovieRecording, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {5, 1, REQ_EXT_INPUT, answerAction<ClStateMovieRecording, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {6, 0, REQ_SD_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {7, 0, REQ_USB_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {8, 0, REQ_SD_VIDEO_PLAYBACK, nullptr, STATE_NONE, false},
    {9, 0, REQ_MASS_STORAGE, onMassStorage, STATE_NONE, false},
    {10, 0, REQ_SD_FORMAT, onSdFormat, STATE_NONE, false},
    {11, 0, REQ_VIDEO_4GB_LIMIT, on4gbLimit<ClStateMovieRecording>, STATE_MOVIE_RECORDING, false},
    {12, 0, REQ_VIDEO_2HOUR_LIMIT, on2hourLimit<ClStateMovieRecording>, STATE_MOVIE_RECORDING, false},
    {13, 0, REQ_VIDEO_MEDIA_FULL, onMediaFull<ClStateMovieRecording>, STATE_CAMERA, false},
    {14, 1, REQ_RECORD_ACTION_START, answerAction<ClStateMovieRecording, eANSWER_KEY::Record, eANSWER_FORM::Ok>,
     STATE_NONE, false},
    {15, 1, REQ_RECORD_STOP, onRecordStop, STATE_NONE, false},
    {16, 1, REQ_UVC_START, onUvcStart, STATE_NONE, false},
    {17, 0, REQ_RESOLUTION_CHANGE, answerAction<ClStateMovieRecording, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {18, 0, REQ_STATUS_CHANGED, onStatusChanged, STATE_NONE, false},
    {19, 1, REQ_VIDEO_SUCCESS, onVideoSuccess, STATE_NONE, false},
    {20, 1, REQ_VIDEO_FAILURE, onVideoFailure, STATE_NONE, false},
    {21, 1, REQ_FORCE_CAMERA, onForceCamera, STATE_NONE, false},
    {22, 1, REQ_WHITEBOARD, answerAction<ClStateMovieRecording, eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok>,
     STATE_NONE, false},
};

ClStateMovieRecording::ClStateMovieRecording() : AbstStateMovieRecording("media not found", STATE_CAMERA)
{
    // The id is stored once the start is under way (initialize).
    writeSettingWords(kEntryWords);
    // Reports and status changes of an earlier recording are not this one's.
    ClStateMachine::setRequest(REQ_VIDEO_SUCCESS, 1, 0);
    ClStateMachine::setRequest(REQ_VIDEO_FAILURE, 1, 0);
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

// A failed start does not show in the return value. It is kept in m_IsStartSucceeded and the end
// reason, and the first tick of execute cleans up, reports it and goes back to the camera.
int ClStateMovieRecording::initialize()
{
    LOG_DEBUG("ClStateMovieRecording");
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
    m_iStateId = STATE_MOVIE_RECORDING;
    if (!startRecording()) {
        m_IsStartSucceeded = false;
        m_RecordEndReason = "save failed";
    }
    return AbstState::initialize();
}

// The order matters: captures off, a free file name, the path to the camera, then the start. Each
// step returns at its first failure, so setStartMovieRecord is reached only with a path the camera
// has accepted.
bool ClStateMovieRecording::startRecording()
{
    unsigned int words[4] = {0, 0, 0, 0};
    // The two captures beside the recording codecs are switched off.
    for (unsigned int channel : {2u, 3u}) {
        // Here a negative result alone counts as a failure, while setStartMovieRecord at the end
        // fails on any non-zero result.
        if (camera().setVideoConfVideoCaptureEnable(channel, 0, words) < 0) {
            LOG_ERROR("Failed setVideoConfVideoCaptureEnable");
            return false;
        }
    }
    dcf::stDCIMFILEINFO next;
    {
        // The block ends the controller's life before the camera is told anything; only the names
        // copied into next are used further on.
        const auto sd = std::make_unique<dcf::ClDcfController>(dcf::DCF_DEVICE_SD);
        next = sd->getNextFileInfo(kMovieImageType, "(MP4|JPG|JPEG)");
    }
    // No free name (the last folder full, the card read-only or gone): nothing to record into, the
    // camera is not started (an empty path would have it record nowhere while "record" says ok).
    if (next.fullPath.empty() || next.dcimPath2.empty()) {
        LOG_ERROR("Failed getNextFileInfo");
        return false;
    }
    // Kept before the camera is told, so a failed start finds its empty files.
    m_RecordFilePath = next.fullPath;
    LOG_DEBUG("next mp4 file dcimPath2 : %s", next.dcimPath2.c_str());
    // The mended form tests the copy: a path left over from an earlier recording is never used.
    if (camera().writeString(kFilePathBuffer, next.dcimPath2.c_str()) < 0) {
        LOG_ERROR("Failed writeString");
        return false;
    }
    // setFilePath is handed no text, so the path must already have been written at
    // kFilePathBuffer.
    if (camera().setFilePath(0, words) < 0) {
        LOG_ERROR("Failed setFilePath");
        return false;
    }
    // Codes 0 to 4 go to the camera as they are; anything else, such as -1 or 7, becomes 2, the
    // settings loader's code for "standard".
    const int32_t setting = block().iVideoRecQualityState;
    const unsigned int quality = setting >= 0 && setting <= 4 ? static_cast<unsigned int>(setting) : 2u;
    // The loader stores 0 for "normal" and 1 for "lapse", so a normal recording selects 8 and a
    // time-lapse one 7.
    const unsigned int modeSelect = block().iVideoModeState == 0 ? 8u : 7u;
    if (camera().setStartMovieRecord(modeSelect, quality, words) != 0) {
        LOG_ERROR("Failed setStartMovieRecord");
        return false;
    }
    return true;
}

// Each tick does one phase. Tick 1 reports the start, ticks 2 to 21 count m_StartWaitTickCount
// from 20 down to 0 without judging, and from tick 22 the requests are judged. Once m_IsLeaving is
// set, the leave wait runs and the next state is made.
AbstState* ClStateMovieRecording::execute()
{
    if (!m_IsFirstExecuteDone) {
        m_IsFirstExecuteDone = true;
        return firstExecute();
    }
    countPowerSaving();
    if (m_StartWaitTickCount > 0) {
        --m_StartWaitTickCount;
        return nullptr;
    }
    // The && lets the counter fall only while a stop is outstanding. It starts at 300, so the
    // 300th judged tick after the stop brings it to 0 and the recording is treated as failed;
    // recordingFailed then sets m_IsLeaving, which keeps this branch from running again.
    if (!m_IsLeaving) {
        // A stop whose report never comes would strand the device: after the wait it counts as failed.
        if (m_IsStopSent && --m_StopReportTickCount <= 0) {
            LOG_ERROR("no report of the recording's end after the stop");
            recordingFailed(STATE_SEND_ORIGIN);
            return nullptr;
        }
        return judgeNextStateTransition();
    }
    // Twenty ticks pass between the end of the recording and the next state. One request is
    // discarded on each, so that what arrives meanwhile is not carried over into the state that
    // follows.
    if (m_LeaveWaitTickCount > 0) {
        --m_LeaveWaitTickCount;
        discardOneRequest();
        return nullptr;
    }
    return createState(m_NextStateId);
}

// A confirmed start turns iRecordState from 2 into 1 and starts the limit timer. A failed one
// leaves for the camera at once, without the leave wait, since no recording has to be ended.
AbstState* ClStateMovieRecording::firstExecute()
{
    if (m_IsStartSucceeded) {
        LOG_DEBUG("success recording");
        offerUserActivity();
        state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
        block().iRecordState = 1;
        ClStateMachine::s_pInstance->startRecordingLimitTimer();
        return nullptr;
    }
    LOG_ERROR("failed recording");
    // Works because startRecording keeps m_RecordFilePath before it tells the camera about the
    // file.
    removeEmptyFiles();
    unsigned int words[4] = {0, 0, 0, 0};
    // A failure here is logged and no more: the notice, the busy answer and the return to the
    // camera follow in either case.
    if (camera().setChangeMode(kModeLive, words) != 0) {
        LOG_ERROR("failed stop recording");
    }
    state_answer::sendOutcomeNotice("video", m_RecordEndReason, STATE_SEND_ORIGIN);
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, STATE_SEND_ORIGIN);
    return createState(STATE_CAMERA);
}


AbstState* ClStateMovieRecording::judgeNextStateTransition()
{
    return judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
}

// --- The procedures of the judge ---

void ClStateMovieRecording::stopAtRequest()
{
    // Back to 2, the value of a change under way: the first tick had set 1, and the video report
    // or the stop's timeout sets 0.
    block().iRecordState = 2;
    sendStopOnce();
}




// Compares the monitor's resolution with the one being put out. The RGB monitor's value is the
// starting point and also stays when the hardware status cannot be read; a status word of 1
// selects the HDMI monitor's value. If both match, the recording goes on, otherwise it is stopped
// and the resolution is switched after the report.
void ClStateMovieRecording::checkMonitor()
{
    const stAllSettingValue_t& s = block();
    int32_t monitor = s.iRgbMonitorState;
    unsigned int words[4] = {0, 0, 0, 0};
    if (camera().getHardwareStatus(kSubHdmiStatus, words) < 0) {
        LOG_ERROR("Failed getHardwareStatus");
    } else if (words[0] == 1) {
        monitor = s.iHdmiMonitorState;
    }
    if (monitor == s.iOutputResolution) {
        return;
    }
    sendStopOnce();
    m_NextStateId = STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION;
}

void ClStateMovieRecording::recordingFailed(const Origin& origin)
{
    removeEmptyFiles();
    // With one of these two reasons, the handler that asked for the stop has already passed the
    // same text to endNotice, so a second notice with "save failed" is left out.
    if (m_RecordEndReason != "no sd recording end" && m_RecordEndReason != "change setting recording end") {
        m_RecordEndReason = "save failed";
        logError(origin.function, origin.file, origin.line, "stop recording failure");
        state_answer::sendOutcomeNotice("video", m_RecordEndReason, origin);
    }
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, origin);
    block().iRecordState = 0;
    // Where the state goes is not decided here: m_NextStateId keeps what an earlier handler
    // stored.
    m_IsLeaving = true;
}

// A record start during a recording works as a stop, so the same request both starts and ends it.
void ClStateMovieRecording::onRecordStart(ClStateMovieRecording& s, const Origin&)
{
    s.stopAtRequest();
    s.m_NextStateId = STATE_CAMERA;
}


void ClStateMovieRecording::onMassStorage(ClStateMovieRecording& s, const Origin& o)
{
    s.stopAtRequest();
    s.endNotice("change setting recording end", o);
    s.m_NextStateId = STATE_MASS_STORAGE;
}

void ClStateMovieRecording::onSdFormat(ClStateMovieRecording& s, const Origin& o)
{
    s.stopAtRequest();
    s.endNotice("no sd recording end", o);
    s.m_NextStateId = STATE_CAMERA;
}




void ClStateMovieRecording::onRecordStop(ClStateMovieRecording& s, const Origin&)
{
    s.stopAtRequest();
    s.m_NextStateId = STATE_CAMERA;
}

void ClStateMovieRecording::onUvcStart(ClStateMovieRecording& s, const Origin& o)
{
    s.stopAtRequest();
    s.endNotice("change setting recording end", o);
    s.m_NextStateId = STATE_PREPARATION_FOR_UVC_WITH_IDLE;
}

// The monitor is followed only with resolution code 0, the loader's "auto". With a fixed
// resolution the recording goes on and the request is answered busy.
void ClStateMovieRecording::onStatusChanged(ClStateMovieRecording& s, const Origin& o)
{
    if (block().iResolutionState == 0) {
        s.checkMonitor();
    } else {
        state_answer::sendAnswer(eANSWER_KEY::Resolution, eANSWER_FORM::Busy, o);
    }
}

// Leaves m_NextStateId alone: the handler that sent the stop has chosen the target, and this
// report only releases the wait for it.
void ClStateMovieRecording::onVideoSuccess(ClStateMovieRecording& s, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Ok, o);
    block().iRecordState = 0;
    s.m_IsLeaving = true;
}

void ClStateMovieRecording::onVideoFailure(ClStateMovieRecording& s, const Origin& o)
{
    s.recordingFailed(o);
}

void ClStateMovieRecording::onForceCamera(ClStateMovieRecording& s, const Origin&)
{
    s.stopAtRequest();
    s.m_NextStateId = STATE_FORCE_CAMERA;
}
