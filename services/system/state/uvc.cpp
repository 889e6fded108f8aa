// The USB-video streaming states (9, 10): entry words and lines, the tick's keep-awake, tablet menu and format
// watch, the judge (one table, the twin's lines as differences) and the leave sequence.
#include "uvc.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "miniStateEvents.h"
#include "requestWords.h"
#include "zuvocamlink.h"

#include <cstddef>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using Row = AbstStateUvc::Row;

constexpr int32_t kKeepAwakeTicks = 6000;
constexpr int32_t kSwitchInputCamera = 0;
constexpr int32_t kSwitchInputExternal = 5;
constexpr unsigned int kModeLive = 2;
// A restart seen this late in the leave sequence leaves at once, else two ticks later.
constexpr int32_t kLateRestartTicks = 5;
constexpr int32_t kLateRestartWait = 2;

const stMODE_OUTPUT_t kToExtInputOutputs[] = {{464, GPIO_LEVEL_LOW}, {465, GPIO_LEVEL_LOW}};
const stMODE_OUTPUT_t kToCameraOutputs[] = {{464, GPIO_LEVEL_HIGH}, {465, GPIO_LEVEL_HIGH}};

template <eANSWER_KEY Key>
void busy(AbstStateUvc& s, const state_answer::stSEND_ORIGIN_t& o)
{
    answerAction<AbstStateUvc, Key, eANSWER_FORM::Busy>(s, o);
}

void recordStopped(AbstStateUvc& s, const state_answer::stSEND_ORIGIN_t& o)
{
    answerAction<AbstStateUvc, eANSWER_KEY::Record, eANSWER_FORM::Ok>(s, o);
}

// The judge of the camera picture's stream; the twin's lines replace theirs by number.
const Row kJudge[] = {
    {1, 0, REQ_STILL_CAPTURE, AbstStateUvc::onStillCapture, STATE_NONE, false},
    {2, 0, REQ_RECORD_START, AbstStateUvc::onRecordStart, STATE_NONE, false},
    {3, 1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {4, 1, REQ_EXT_INPUT, AbstStateUvc::toExtInput, STATE_UVC_FOR_EXT_INPUT, false},
    {5, 0, REQ_SWITCH_CAMERA, AbstStateUvc::onSameInput, STATE_NONE, false},
    {6, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {7, 0, REQ_STATUS_CHANGED, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {8, 0, REQ_SD_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {9, 0, REQ_USB_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {10, 0, REQ_SD_VIDEO_PLAYBACK, nullptr, STATE_NONE, false},
    {11, 0, REQ_MASS_STORAGE, nullptr, STATE_NONE, false},
    {12, 0, REQ_STILL_TO_MEMORY, nullptr, STATE_NONE, false},
    {13, 0, REQ_MEMORY_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {14, 1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {15, 1, REQ_RECORD_STOP, recordStopped, STATE_NONE, false},
    {16, 1, REQ_UVC_START, nullptr, STATE_NONE, false},
    {17, 1, REQ_UVC_STOP, AbstStateUvc::onStreamOff, STATE_NONE, false},
    {18, 0, REQ_USB_DISCONNECTED, AbstStateUvc::onDisconnected, STATE_JUDGE_RESOLUTION_SWITCHING, false},
};
constexpr int kStartRow = 16;

const stUVC_STREAM_FORM_t kUvcStreams[] = {
    {STATE_UVC,
     "ClStateUvc",
     kSwitchInputCamera,
     {{452, GPIO_LEVEL_HIGH}, {451, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}},
     STATE_JUDGE_RESOLUTION_SWITCHING,
     STATE_PREPARATION_FOR_UVC,
     true,
     {kJudge[3], kJudge[4], kJudge[17]}},
    {STATE_UVC_FOR_EXT_INPUT,
     "ClStateUvcForExtInput",
     kSwitchInputExternal,
     {{451, GPIO_LEVEL_HIGH}, {452, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}},
     STATE_EXT_INPUT_WITH_IDLE,
     STATE_PREPARATION_FOR_UVC_EXT_INPUT,
     // The external input's road (22) has no resolution switch to ask for.
     false,
     {{4, 1, REQ_EXT_INPUT, AbstStateUvc::onSameInput, STATE_NONE, false},
      {5, 0, REQ_SWITCH_CAMERA, AbstStateUvc::toCamera, STATE_UVC, false},
      {18, 0, REQ_USB_DISCONNECTED, AbstStateUvc::onDisconnected, STATE_EXT_INPUT_WITH_IDLE, false}}},
};
constexpr size_t kForms = sizeof(kUvcStreams) / sizeof(kUvcStreams[0]);

size_t formIndexOf(int stateId)
{
    for (size_t i = 0; i < kForms; ++i) {
        if (kUvcStreams[i].stateId == stateId) {
            return i;
        }
    }
    return 0;
}

// A form's judge: the shared lines with its differences; withStart false passes over the start's line (a stop
// pending with it ends the stream first, and the leave sequence takes the start up).
std::vector<Row> buildJudge(const stUVC_STREAM_FORM_t& form, bool withStart)
{
    std::vector<Row> rows;
    for (const Row& shared : kJudge) {
        if (!withStart && shared.order == kStartRow) {
            continue;
        }
        Row row = shared;
        for (const Row& difference : form.differences) {
            if (difference.order == shared.order) {
                row = difference;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

const std::vector<Row>& judgeOf(size_t formIndex, bool withStart)
{
    static const std::vector<Row> judges[kForms][2] = {
        {buildJudge(kUvcStreams[0], false), buildJudge(kUvcStreams[0], true)},
        {buildJudge(kUvcStreams[1], false), buildJudge(kUvcStreams[1], true)},
    };
    return judges[formIndex][withStart ? 1 : 0];
}

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

void keepAwake()
{
    ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
}

// Rows 17 and 18: the tablet menu off, the camera out of its streaming mode, the digital zoom as set.
void endStream(const state_answer::stSEND_ORIGIN_t& o)
{
    if (block().iTabletAvailability == 1) {
        state_answer::sendScreenRequest("tablet menu off for uvc", o);
    }
    unsigned int words[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->setChangeMode(kModeLive, words) != 0) {
        logError(o.function, o.file, o.line, "Failed setChangeMode");
    }
    if (ClZuvoFunctionExecution::getInstance()->setDigitalZoomMode(block().iDigitalzoomModeState) < 0) {
        logError(o.function, o.file, o.line, "Failed setDigitalZoomMode");
    }
}

}  // namespace

AbstStateUvc::AbstStateUvc(int stateId) : m_form(kUvcStreams[formIndexOf(stateId)])
{
    m_iStateId = stateId;
    camera_return::resetUvcModeWords();
    block().iSwitchInputState = m_form.switchInput;
}

int AbstStateUvc::initialize()
{
    LOG_DEBUG("%s", m_form.name);
    driveOutputs(m_form.entry);
    if (ClZuvoFunctionExecution::getInstance()->setCameraAudioOutput() != 0) {
        LOG_ERROR_RUN("Failed setCameraAudioOutput()");
    }
    keepAwake();
    if (block().iTabletAvailability == 1) {
        sendTabletMenu();
    }
    m_lastTabletAvailability = block().iTabletAvailability;
    return AbstState::initialize();
}

void AbstStateUvc::sendTabletMenu()
{
    state_answer::sendScreenRequest("tablet menu on for uvc", STATE_SEND_ORIGIN);
}

AbstState* AbstStateUvc::execute()
{
    if (block().iLowPowerMode != 0 && --m_keepAwakeTicks <= 0) {
        m_keepAwakeTicks = kKeepAwakeTicks;
        keepAwake();
    }
    const int32_t tablet = block().iTabletAvailability;
    if (tablet != m_lastTabletAvailability) {
        m_lastTabletAvailability = tablet;
        if (tablet == 1) {
            sendTabletMenu();
        }
    }
    if (m_bSwitchAnswerOwed) {
        // Entered from the twin by an input switch: the new input streams now.
        m_bSwitchAnswerOwed = false;
        state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    }
    if (m_formatCheckTicks > 0 && watchFormat()) {
        return nullptr;
    }
    if (!m_streamOff) {
        return judgeNextStateTransition();
    }
    return leaveSequence();
}

bool AbstStateUvc::watchFormat()
{
    --m_formatCheckTicks;
    if (!ClStateMachine::isRequestSet(REQ_UVC_STOP, 1)) {
        return false;
    }
    --m_formatCheckRetries;
    if (!ClStateMachine::isRequestSet(REQ_UVC_START, 1)) {
        if (m_formatCheckRetries < 0) {
            LOG_INFO_RUN("Change UVC resolution:Normal");
            m_formatCheckTicks = 0;
        }
        return true;
    }
    const stAllSettingValue_t& b = block();
    const int32_t* prepared = ClStateMachine::s_pInstance->m_uiUvcSnapshot;
    if (b.iUvcFormat == prepared[0] && b.iUvcSpeed == prepared[1] && b.iUvcResolution == prepared[2] &&
        b.iUvcFramerate == prepared[3]) {
        ClStateMachine::setRequest(REQ_UVC_STOP, 1, 0);
        LOG_WARN_RUN("Change UVC resolution ignored");
        return true;
    }
    LOG_INFO_RUN("Change UVC resolution");
    m_formatCheckTicks = 0;
    return true;
}

void AbstStateUvc::markStreamLeft() const
{
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    machine.m_bResolutionUnchanged = false;
    if (m_form.recordsResolutionSwitch) {
        machine.m_bUvcResolutionChange = true;
        machine.m_iResolutionRequest = block().iResolutionState;
    }
    // A resolution request pending now is not served (the stream's end decides the resolution):
    // its requester is answered busy.
    if (ClStateMachine::isRequestSet(REQ_RESOLUTION_CHANGE, 0)) {
        ClStateMachine::setRequest(REQ_RESOLUTION_CHANGE, 0, 0);
        state_answer::refuseDropped(0, REQ_RESOLUTION_CHANGE, STATE_SEND_ORIGIN);
    }
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

AbstState* AbstStateUvc::leaveSequence()
{
    --m_leaveTicks;
    if (m_nextStateChosen) {
        return m_leaveTicks < 1 ? createState(m_nextStateId) : nullptr;
    }
    if (m_leaveTicks < 1) {
        markStreamLeft();
        m_nextStateChosen = true;
        m_nextStateId = m_form.leaveId;
        return nullptr;
    }
    if (ClStateMachine::isRequestSet(REQ_UVC_START, 1)) {
        ClStateMachine::setRequest(REQ_UVC_START, 1, 0);
        m_nextStateId = m_form.restartId;
        m_nextStateChosen = true;
        m_leaveTicks = m_leaveTicks > kLateRestartTicks ? 0 : kLateRestartWait;
        LOG_DEBUG("stream on");
    }
    return nullptr;
}

AbstState* AbstStateUvc::judgeNextStateTransition()
{
    const bool withStart = !ClStateMachine::isRequestSet(REQ_UVC_STOP, 1);
    const std::vector<Row>& rows = judgeOf(formIndexOf(m_iStateId), withStart);
    AbstState* next = judgeByRows(*this, rows.data(), rows.size(), STATE_SEND_ORIGIN);
    // The twin is only reached by an input switch (rows 4 and 5); it answers once it streams.
    if (auto* twin = dynamic_cast<AbstStateUvc*>(next)) {
        twin->m_bSwitchAnswerOwed = true;
    }
    return next;
}

void AbstStateUvc::onStillCapture(AbstStateUvc&, const Origin& o)
{
    state_answer::sendOutcomeNotice("still", "", o);
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, o);
}

void AbstStateUvc::onRecordStart(AbstStateUvc&, const Origin& o)
{
    state_answer::sendOutcomeNotice("video", "", o);
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, o);
}

void AbstStateUvc::toExtInput(AbstStateUvc&, const Origin&)
{
    driveOutputs(kToExtInputOutputs);
}

void AbstStateUvc::toCamera(AbstStateUvc&, const Origin&)
{
    driveOutputs(kToCameraOutputs);
}

void AbstStateUvc::onSameInput(AbstStateUvc&, const Origin& o)
{
    // The input asked for is the one streamed: done, as the live camera answers its own input.
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, o);
}

void AbstStateUvc::onStreamOff(AbstStateUvc& s, const Origin& o)
{
    endStream(o);
    s.m_streamOff = true;
    logDebug(o.function, o.file, o.line, "stream off");
}

void AbstStateUvc::onDisconnected(AbstStateUvc& s, const Origin& o)
{
    endStream(o);
    // The host is gone for good: the state after it decides as after a stream that did not restart,
    // not on a status change that will not come.
    s.markStreamLeft();
}
