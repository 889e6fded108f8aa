// Still playback from the USB memory: the entry's stick and file checks, the set-up commands and the copy
// into the camera's memory, the first tick's report, the countdowns, and the judge with its picture change.
#include "stillPlaybackUsb.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "mediaPath.h"
#include "playbackMedia.h"
#include "requestWords.h"
#include "zuvocamlink.h"

namespace {

using namespace request_words;
using namespace still_playback;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

// The picture is copied behind the size word at the start of the first still-image area.
constexpr UINT32 kPictureCopy = CAMLINK_STILL_AREA1_PHYS_ADDR + 4;
// The set-up enters mode 1 first and mode 9 only once input, aspect, preview size and rotation are
// settled; the playback channel follows mode 9.
constexpr eCAMLINK_CHANGE_MODE kModePlaybackPrepare = 1;
constexpr eCAMLINK_CHANGE_MODE kModePlayback = 9;
constexpr eCAMLINK_PLAYBACK_CH kUsbChannel = 2;
// The SD state passes 0 here because the camera reads the card itself, while this state has copied
// the picture into the camera's memory beforehand.
constexpr eCAMLINK_STILL_PLAYBACK_MODE_SELECT kFromMemory = 2;

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

// Run in this order by runCameraSteps(), which stops at the first failure and does not undo the
// steps before it; the first tick then takes the way back through leaveForThumbnails(). The
// lambdas capture nothing, as they must to convert to the plain function pointer in
// stCAMERA_STEP_t, so they fetch the camera and the settings through the helpers above.
const stCAMERA_STEP_t kSetup[] = {
    {[](unsigned int* a) { return camera().setChangeMode(kModePlaybackPrepare, a); }, "Failed setChangeMode", true},
    {[](unsigned int* a) { return library().updateVideoRecordingSetting(a); }, "Failed updateVideoRecordingSetting",
     false},
    {[](unsigned int* a) { return camera().setZuvoRgbInputSwitching(0, a); }, "Failed setZuvoRgbInputSwitching", true},
    {[](unsigned int* a) { return camera().setZuvoHdmiComnandUsecase480p(0, a); },
     "Failed setZuvoHdmiComnandUsecase480p", false},
    {[](unsigned int* a) { return library().setAspectRatioForSwitchInput(a); }, "Failed setAspectRatioForSwitchInput()",
     true},
    {[](unsigned int* a) { return camera().setPreviewConfInputSize(0, a); }, "Failed setPreviewConfInputSize", true},
    {[](unsigned int*) {
         // A settings write made into a step so that it keeps its place directly before setRotate
         // and is skipped when an earlier step fails. It returns 0, which cannot fail, so its
         // empty text is not logged.
         block().iPlaybackRotation = 0;
         return 0;
     },
     "", true},
    {[](unsigned int* a) { return camera().setRotate(0, a); }, "Failed setRotate", false},
    {[](unsigned int* a) { return camera().setChangeMode(kModePlayback, a); }, "Failed setChangeMode", true},
    {[](unsigned int* a) { return camera().setPlaybackChannel(kUsbChannel, a); }, "Failed setPlaybackChannel", false},
};

}  // namespace

// The counterpart of the SD table: here a USB still request changes the picture in place, an SD
// still request hands over to the SD state, and the removal row watches the USB memory. The
// picture change has STATE_NONE because its outcome is passed through m_bBackToThumbnails.
const ClStateStillPlaybackUsb::Row ClStateStillPlaybackUsb::s_judge[] = {
    {1, 0, REQ_SWITCH_CAMERA, onSwitchCamera, STATE_CAMERA_WITH_IDLE, false},
    {2, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD_WITH_IDLE, false},
    {3, 0, REQ_STILL_CAPTURE, onStillCapture, STATE_NONE, false},
    {4, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {5, 1, REQ_PLAY_SELECTION, step<ClStateStillPlaybackUsb, toPlaySelection>, STATE_PLAY_SELECTION_SCREEN, false},
    {6, 1, REQ_EXT_INPUT, step<ClStateStillPlaybackUsb, rotateAndEnd>, STATE_EXT_INPUT, false},
    {7, 0, REQ_SD_VIDEO_PLAYBACK, step<ClStateStillPlaybackUsb, endPlayback>, STATE_MOVIE_PLAYBACK_SD, false},
    {8, 0, REQ_SD_STILL_PLAYBACK, step<ClStateStillPlaybackUsb, endPlayback>, STATE_STILL_PLAYBACK_SD, false},
    {9, 0, REQ_USB_STILL_PLAYBACK, onPictureChange, STATE_NONE, false},
    {10, 0, REQ_MASS_STORAGE, step<ClStateStillPlaybackUsb, rotateAndEnd>, STATE_MASS_STORAGE, false},
    {11, 0, REQ_USB_MEMORY_REMOVED, onMemoryRemoved, STATE_CAMERA_WITH_IDLE, false},
    {12, 0, REQ_PLAYBACK_STILL_SUCCESS, onPlaybackSuccess, STATE_NONE, false},
    {13, 0, REQ_PLAYBACK_STILL_FAILURE, onPlaybackFailure, STATE_THUMBNAIL, false},
    {14, 1, REQ_PLAYBACK_ERROR, onPlaybackFailure, STATE_THUMBNAIL, false},
    {15, 1, REQ_RECORD_ACTION_START, answerAction<ClStateStillPlaybackUsb, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {16, 1, REQ_RECORD_STOP, answerAction<ClStateStillPlaybackUsb, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {17, 1, REQ_UVC_START, onUvcStart, STATE_PREPARATION_FOR_UVC, false},
    {18, 0, REQ_RESOLUTION_CHANGE,
     answerAction<ClStateStillPlaybackUsb, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>, STATE_NONE, false},
    {19, 0, REQ_STATUS_CHANGED, step<ClStateStillPlaybackUsb, endForStatusChange>,
     STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    {20, 1, REQ_PLAYBACK_STOP, step<ClStateStillPlaybackUsb, stopToThumbnails>, STATE_THUMBNAIL, false},
    {21, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
    {22, 1, REQ_THUMBNAIL_DEVICE, step<ClStateStillPlaybackUsb, stopToThumbnails>, STATE_THUMBNAIL, false},
};

ClStateStillPlaybackUsb::ClStateStillPlaybackUsb()
{
    m_iStateId = STATE_STILL_PLAYBACK_USB;
    // The 7 goes to iSwitchInputState and the 1 to iCompareSelect; the call also clears a pending
    // REQ_STATUS_CHANGED.
    enterPlayback(7, 1);
}

// Stores the outcome for the first execute() to report. Every failure gets the same text, so the
// notice does not tell a missing stick from a bad file; the log does where the failing step writes
// a line.
int ClStateStillPlaybackUsb::initialize()
{
    LOG_DEBUG("ClStateStillPlaybackUsb");
    m_bPlaybackStarted = startPlayback();
    if (!m_bPlaybackStarted) {
        m_strPlaybackResult = "playback failed";
    }
    return AbstState::initialize();
}

// The stick and the file are checked before the set-up commands, so a missing stick or an unusable
// file ends the start with the camera's mode, input and rotation untouched. Only the audio output
// has been set by then.
bool ClStateStillPlaybackUsb::startPlayback()
{
    // Logged but not fatal: the picture can still be started after this fails.
    if (library().setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
    // The recorded mount state is tested first, so the mount check itself runs only when the stick
    // is recorded as mounted.
    if (block().iUsbMountState != 1) {
        return false;
    }
    if (checkMountLogged(media_path::kUsbRoot, STATE_SEND_ORIGIN) != playback_media::eMOUNT_t::Mounted) {
        return false;
    }
    // The pick is resolved once and kept in a local string, so the file that was checked is the
    // one copied after the set-up, even if the play parameters change meanwhile.
    const std::string file = pickedFile(STATE_SEND_ORIGIN);
    if (file.empty()) {
        return false;
    }
    if (!runCameraSteps(kSetup, STATE_SEND_ORIGIN)) {
        return false;
    }
    return showCopy(file, STATE_SEND_ORIGIN);
}

// An empty string means there is nothing to play. A file of 0 bytes, for example, logs the warning
// and returns "", which makes the entry or the picture change fail.
std::string ClStateStillPlaybackUsb::pickedFile(const Origin& origin)
{
    const playback_media::stPICK_t pick = playback_media::checkUsbPick(playParams().path);
    if (pick.kind == playback_media::ePICK_t::Empty) {
        logWarn(origin.function, origin.file, origin.line, "%s:file size is 0 byte", pick.name.c_str());
    }
    // Present is the only kind that yields a path, so a kind other than Present or Empty also ends
    // as "", without a line logged here.
    return pick.kind == playback_media::ePICK_t::Present ? pick.file : "";
}

// The copy has to be complete before setStillPlayback, since that command shows what lies in
// memory. When the copy fails, the command is not sent.
bool ClStateStillPlaybackUsb::showCopy(const std::string& file, const Origin& origin)
{
    // usbPlayback keeps inside the still-image area: a file larger than its room fails here.
    if (camera().usbPlayback(kPictureCopy, file.c_str()) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed usbPlayback");
        return false;
    }
    unsigned int answer[4] = {0, 0, 0, 0};
    if (camera().setStillPlayback(kFromMemory, answer) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed setStillPlayback");
        return false;
    }
    return true;
}

AbstState* ClStateStillPlaybackUsb::execute()
{
    // Both arguments are this object, as the state and as its private members base; the texts are
    // what the first tick logs for a good or a failed start.
    return playbackTick(*this, *this, "success playback still usb", "failed playback still usb", STATE_SEND_ORIGIN);
}

AbstState* ClStateStillPlaybackUsb::judgeNextStateTransition()
{
    return judgePlayback(*this, *this, s_judge, STATE_SEND_ORIGIN);
}

void ClStateStillPlaybackUsb::onSwitchCamera(ClStateStillPlaybackUsb&, const Origin& o)
{
    // The screen is asked for the live view before the forced stop, the reverse of the order in
    // the SD state.
    state_answer::sendScreenRequest("camera live", o);
    library().forcedFunctionStop();
}

void ClStateStillPlaybackUsb::onStillCapture(ClStateStillPlaybackUsb& s, const Origin& o)
{
    refuseCapture(s.m_strPlaybackResult, o);
}

void ClStateStillPlaybackUsb::onRecordStart(ClStateStillPlaybackUsb& s, const Origin& o)
{
    refuseRecording(s.m_strPlaybackResult, o);
}

void ClStateStillPlaybackUsb::onPictureChange(ClStateStillPlaybackUsb& s, const Origin& o)
{
    // Only the file check, the copy and the show command are repeated. The mode, channel and other
    // settings made by kSetup at the entry still hold, so the set-up is not run again.
    changePicture(s, [&] {
        const std::string file = pickedFile(o);
        // The && stops at an empty path, so usbPlayback is not called without a file. Either
        // failure makes changePicture() go back to the thumbnails.
        return !file.empty() && showCopy(file, o);
    }, o);
}

void ClStateStillPlaybackUsb::onMemoryRemoved(ClStateStillPlaybackUsb&, const Origin& o)
{
    // No rotation or mode command is sent here; the row then leads to STATE_CAMERA_WITH_IDLE.
    library().forcedFunctionStop();
    state_answer::sendMediaRemovedNotice(o);
}

void ClStateStillPlaybackUsb::onPlaybackSuccess(ClStateStillPlaybackUsb& s, const Origin&)
{
    // Lets a new pick in before the wait count has run out. The count itself is left alone, and
    // changePicture() sets it back to 30 for the next picture.
    s.m_bPlaybackReady = true;
}

void ClStateStillPlaybackUsb::onPlaybackFailure(ClStateStillPlaybackUsb& s, const Origin& o)
{
    // Sends the stored result, then stops and turns back; the row supplies the thumbnails as
    // successor.
    leaveForThumbnails(s.m_strPlaybackResult, "Failed setRotationNonStateUpdate", o);
}

void ClStateStillPlaybackUsb::onUvcStart(ClStateStillPlaybackUsb&, const Origin& o)
{
    // The rotation goes back before mode 2 is set through endPlayback(), whereas the SD state sets
    // the mode first.
    rotateBack("Failed setRotation", o);
    endPlayback(o);
}
