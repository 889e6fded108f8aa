// Still capture to the SD card or the USB memory: the medium and its checks, the DCF name handed to the camera and
// the capture started on entry; the first tick's report, the failure hold, and the judge with its save wait.
#include "stillCapture.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_command.h"
#include "am_log.h"
#include "dcfcontroller.h"
#include "mediaPath.h"
#include "miniStateEvents.h"
#include "playbackMedia.h"
#include "requestWords.h"
#include "stateWords.h"
#include "zuvocamlink.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

constexpr eCAMLINK_IMAGE_TYPE kStillImage = 0;
constexpr unsigned int kCaptureValue = 80;
constexpr eCAMLINK_STILL_CAPTURE_MODE_SELECT kCaptureToSd = 0;
constexpr eCAMLINK_STILL_CAPTURE_MODE_SELECT kCaptureToUsb = 2;
constexpr const char* kExtensions = "(MP4|JPG|JPEG)";
constexpr int kSyncEvery = 10;

constexpr const char* kMediaNotFound = "media not found";
constexpr const char* kSaveFailed = "save failed";

// The file system's buffers flushed by the device's sync command: in a process of its own, so that the
// hub's end is never held by a flush (a thread inside sync() keeps its process until the flush is done,
// seconds on a busy card).
void flushFileSystems()
{
    am::runCommand({"/bin/sync"});
}

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0},        {&S::iCameraOutputState, 0}, {&S::iMassStorageState, 0},
    {&S::iUvcModeState, 0},       {&S::iScreenOutputState, 0}, {&S::iMoviePlaybackState, 0},
    {&S::iPlaybackTime, 0},       {&S::iPlaybackLastTime, 0},  {&S::iStillCapturedState, 0},
};

// The medium by the save destination and the mount words; DCF_DEVICE_CURRENT when none is mounted.
dcf::DCF_DEVICES chooseMedium(const stAllSettingValue_t& settings)
{
    const bool sd = settings.iSdMountState == 1;
    const bool usb = settings.iUsbMountState == 1;
    switch (settings.iSaveDestination) {
    case 0:
        return sd ? dcf::DCF_DEVICE_SD : usb ? dcf::DCF_DEVICE_USB : dcf::DCF_DEVICE_CURRENT;
    case 1:
        return usb ? dcf::DCF_DEVICE_USB : sd ? dcf::DCF_DEVICE_SD : dcf::DCF_DEVICE_CURRENT;
    default:
        return dcf::DCF_DEVICE_SD;
    }
}

}  // namespace

const ClStateStillCapture::Row ClStateStillCapture::s_judge[] = {
    {1, 0, REQ_RECORD_START, answerAction<ClStateStillCapture, eANSWER_KEY::Record, eANSWER_FORM::Busy>, STATE_NONE,
     false},
    {2, 0, REQ_STILL_CAPTURE, onRefuseStill, STATE_NONE, false},
    {3, 1, REQ_RECORD_ACTION_START, onRefuseRecord, STATE_NONE, false},
    {4, 1, REQ_RECORD_STOP, onRefuseRecord, STATE_NONE, false},
    {5, 0, REQ_SWITCH_CAMERA, answerAction<ClStateStillCapture, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {6, 1, REQ_PLAY_SELECTION, answerAction<ClStateStillCapture, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {7, 1, REQ_EXT_INPUT, answerAction<ClStateStillCapture, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {8, 0, REQ_RESOLUTION_CHANGE, answerAction<ClStateStillCapture, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {9, 0, REQ_STATUS_CHANGED, answerAction<ClStateStillCapture, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {10, 0, REQ_STILL_SUCCESS, onStillSuccess, STATE_NONE, false},
    {11, 0, REQ_STILL_FAILURE, onStillFailure, STATE_NONE, false},
    {12, 1, REQ_UVC_START, nullptr, STATE_NONE, true},
};

ClStateStillCapture::ClStateStillCapture()
{
    writeSettingWords(kEntryWords);
    state_answer::markStillSaved(false);
}

ClStateStillCapture::~ClStateStillCapture()
{
    state_answer::markStillSaved(false);
}

int ClStateStillCapture::initialize()
{
    LOG_DEBUG("ClStateStillCapture");
    m_iStateId = STATE_STILL_CAPTURE;
    if (const char* failure = startCapture()) {
        m_bInitResult = false;
        m_strDetail = failure;
    }
    return AbstState::initialize();
}

const char* ClStateStillCapture::startCapture()
{
    stAllSettingValue_t& settings = block();
    if (settings.iZoomState != 0) {
        return "";
    }
    if (settings.iFreezeState == 1) {
        ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    const dcf::DCF_DEVICES device = chooseMedium(settings);
    if (device == dcf::DCF_DEVICE_CURRENT) {
        LOG_ERROR("no media");
        return kMediaNotFound;
    }
    const bool usb = device == dcf::DCF_DEVICE_USB;
    if (usb && settings.iUsbModeState == 1) {
        return kSaveFailed;
    }
    const std::string root = usb ? media_path::kUsbRoot : media_path::kSdRoot;

    std::string output;
    if (!playback_media::runDf(root, output)) {
        LOG_ERROR("error:%s", playback_media::mountCheckText(root).c_str());
        return kSaveFailed;
    }
    const std::string mountPoint = playback_media::mountLine(output, root);
    if (mountPoint != std::string(media_path::kUsbRoot) + "\n" && mountPoint != std::string(media_path::kSdRoot) + "\n") {
        LOG_ERROR("Path does not exist");
        return kMediaNotFound;
    }
    if (!playback_media::runDf(root, output)) {
        LOG_ERROR("error:%s", playback_media::freeSpaceText(root).c_str());
        return kSaveFailed;
    }
    const playback_media::stFREE_SPACE_t free = playback_media::freeSpace(output, root);
    switch (free.kind) {
    case playback_media::eFREE_t::NoLine:
        LOG_ERROR("file is not existed.");
        return kSaveFailed;
    case playback_media::eFREE_t::NotNumber:
        LOG_ERROR("remaining capacity is not a number: %s", free.line.c_str());
        return kSaveFailed;
    case playback_media::eFREE_t::Number:
        break;
    }
    if (free.kilobytes <= kFreeSpaceLimitKb) {
        LOG_ERROR("remaining capacity is %d(KB)", free.kilobytes);
        LOG_ERROR("remaining capacity is %s(KB)", free.line.c_str());
        return kSaveFailed;
    }

    unsigned int answer[4] = {0, 0, 0, 0};
    if (camera().setImageType(kStillImage, answer) < 0) {
        LOG_ERROR("Failed setImageType");
        return kSaveFailed;
    }
    dcf::stDCIMFILEINFO next;
    {
        dcf::ClDcfController dcf(device);
        next = dcf.getNextFileInfo(kStillImage, kExtensions);
    }
    // No free name (folders full or not to be made): nothing to capture into.
    if (next.fullPath.empty()) {
        LOG_ERROR("Failed getNextFileInfo");
        return kSaveFailed;
    }
    // The camera takes the card's files relative to its root, the USB memory's by the full path.
    const std::string& cameraPath = usb ? next.fullPath : next.dcimPath2;
    if (camera().writeString(CAMLINK_PATH_PHYS_ADDR, cameraPath.c_str()) < 0) {
        LOG_ERROR("Failed writeString");
        return kSaveFailed;
    }
    if (camera().setFilePath(0, answer) < 0) {
        LOG_ERROR("Failed setFilePath");
        return kSaveFailed;
    }
    LOG_DEBUG("%s", usb ? "save usb" : "save sd");
    if (camera().setStillCapture(usb ? kCaptureToUsb : kCaptureToSd, kCaptureValue, answer) < 0) {
        LOG_ERROR("Failed setStillCapture");
        return kSaveFailed;
    }
    m_strFilePath = next.fullPath;
    return nullptr;
}

AbstState* ClStateStillCapture::execute()
{
    if (!m_bFirstTickDone) {
        m_bFirstTickDone = true;
        if (m_bInitResult) {
            LOG_DEBUG("still success");
            block().iStillCapturedState = 1;
        } else {
            LOG_ERROR("STILL Failure");
            reportFailure(STATE_SEND_ORIGIN);
            m_iNextStateId = STATE_CAMERA;
        }
    }
    if (m_bInitResult) {
        return judgeNextStateTransition();
    }
    // The hold's state is the one made when the hold ends: the judge names none on that tick.
    const bool holdEnds = --m_iFailureWaitCount <= 0;
    m_bLeaveToHold = holdEnds;
    AbstState* judged = judgeNextStateTransition();
    m_bLeaveToHold = false;
    return holdEnds ? createState(m_iNextStateId) : judged;
}

void ClStateStillCapture::reportFailure(const Origin& origin)
{
    state_answer::sendOutcomeNotice("still", m_strDetail, origin);
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, origin);
}

AbstState* ClStateStillCapture::judgeNextStateTransition()
{
    if (walkJudgeTable(*this, s_judge, STATE_SEND_ORIGIN).outcome == eJUDGE_WALK_t::NonePending) {
        discardOneRequest();
    }
    // Once the hub stops, the capture's end is answered first and flushed after: the stop's bound may
    // come while a flush lasts.
    const bool stopping = ClStateMachine::stopSignalled();
    if (m_iSaveResult == -3) {
        if (!stopping) {
            flushFileSystems();
        }
        LOG_ERROR("STILL Failure");
        reportFailure(STATE_SEND_ORIGIN);
        if (stopping) {
            flushFileSystems();
        }
        return leave();
    }
    // The hub stops: a picture the camera reported saved is answered now, not on the wait's last tick.
    const bool savedAtStop = m_iSaveResult == 0 && stopping;
    if (--m_iSaveWaitCount > 0 && !savedAtStop) {
        if (m_iSaveWaitCount % kSyncEvery == 0 && !stopping) {
            flushFileSystems();
        }
        return nullptr;
    }
    if (m_iSaveResult == 0) {
        state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
        if (savedAtStop) {
            flushFileSystems();
        }
        return leave();
    }
    m_iSaveResult = -2;
    LOG_ERROR("Timeout waiting for still image save result");
    reportFailure(STATE_SEND_ORIGIN);
    return leave();
}

AbstState* ClStateStillCapture::leave()
{
    return m_bLeaveToHold ? nullptr : createState(STATE_CAMERA);
}

void ClStateStillCapture::onRefuseStill(ClStateStillCapture& s, const Origin& o)
{
    s.m_strDetail = "not supported";
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, o);
}

void ClStateStillCapture::onRefuseRecord(ClStateStillCapture& s, const Origin& o)
{
    s.m_strDetail = "not supported";
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, o);
}

void ClStateStillCapture::onStillSuccess(ClStateStillCapture& s, const Origin& o)
{
    s.m_iSaveResult = 0;
    // From here the stop's bound answers the still as done, should this judge not get to it.
    state_answer::markStillSaved(true);
    logInfo(o.function, o.file, o.line, "capture finish success");
}

void ClStateStillCapture::onStillFailure(ClStateStillCapture& s, const Origin& o)
{
    s.m_iSaveResult = -3;
    state_answer::markStillSaved(false);
    block().iStillCapturedState = 0;
    logError(o.function, o.file, o.line, "capture finish failure");
}
