// Still playback from the SD card: the entry's card and file checks, the first tick's report, the
// keep-awake and ready countdowns, and the judge with its picture change.
#include "stillPlaybackSd.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "mediaPath.h"
#include "playbackMedia.h"
#include "playbackSteps.h"
#include "requestWords.h"
#include "stillPlaybackShared.h"
#include "zuvocamlink.h"


namespace {

using namespace request_words;
using namespace still_playback;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using namespace playback_steps;

// Checks the card and the picked file, hands the picture to the camera, then serves requests while
// it is shown. The constructor writes the playback words, initialize() runs the start and keeps
// its outcome in the members inherited from stPLAYBACK_MEMBERS_t, and the first execute() reports
// that outcome. Later execute() calls count down and walk s_judge, whose handlers work on the same
// members. playPicked() serves both the entry and a later picture change, so both go through the
// same file checks and camera commands.
constexpr eCAMLINK_ROTATE kStillUnrotated = 0;
constexpr eCAMLINK_STILL_PLAYBACK_MODE_SELECT kFromSd = 0;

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

}  // namespace

// Each row fixes its successor in advance. A picture change can end either way, so its row carries
// STATE_NONE and judgePlayback() replaces the result with the thumbnails when onPictureChange has
// set m_bBackToThumbnails.
const ClStateStillPlaybackSd::Row ClStateStillPlaybackSd::s_judge[] = {
    {1, 0, REQ_SWITCH_CAMERA, onSwitchCamera, STATE_CAMERA_WITH_IDLE, false},
    {2, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD_WITH_IDLE, false},
    {3, 0, REQ_STILL_CAPTURE, onStillCapture, STATE_NONE, false},
    {4, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {5, 1, REQ_PLAY_SELECTION, step<ClStateStillPlaybackSd, toPlaySelection>, STATE_PLAY_SELECTION_SCREEN, false},
    {6, 1, REQ_EXT_INPUT, step<ClStateStillPlaybackSd, rotateAndEnd>, STATE_EXT_INPUT, false},
    {7, 0, REQ_SD_VIDEO_PLAYBACK, step<ClStateStillPlaybackSd, endPlayback>, STATE_MOVIE_PLAYBACK_SD, false},
    {8, 0, REQ_USB_STILL_PLAYBACK, onUsbStillPlayback, STATE_STILL_PLAYBACK_USB, false},
    {9, 0, REQ_SD_STILL_PLAYBACK, onPictureChange, STATE_NONE, false},
    {10, 0, REQ_MASS_STORAGE, step<ClStateStillPlaybackSd, rotateAndEnd>, STATE_MASS_STORAGE, false},
    {11, 0, REQ_SD_FORMAT, onSdFormat, STATE_CAMERA_WITH_IDLE, false},
    {12, 0, REQ_PLAYBACK_STILL_SUCCESS, onPlaybackSuccess, STATE_NONE, false},
    {13, 0, REQ_PLAYBACK_STILL_FAILURE, onPlaybackFailure, STATE_THUMBNAIL, false},
    {14, 1, REQ_PLAYBACK_ERROR, onPlaybackFailure, STATE_THUMBNAIL, false},
    {15, 1, REQ_RECORD_ACTION_START, answerAction<ClStateStillPlaybackSd, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {16, 1, REQ_RECORD_STOP, answerAction<ClStateStillPlaybackSd, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {17, 1, REQ_UVC_START, onUvcStart, STATE_PREPARATION_FOR_UVC, false},
    {18, 0, REQ_RESOLUTION_CHANGE,
     answerAction<ClStateStillPlaybackSd, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>, STATE_NONE, false},
    {19, 0, REQ_STATUS_CHANGED, step<ClStateStillPlaybackSd, endForStatusChange>, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    {20, 1, REQ_PLAYBACK_STOP, step<ClStateStillPlaybackSd, stopToThumbnails>, STATE_THUMBNAIL, false},
    {21, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
    {22, 1, REQ_THUMBNAIL_DEVICE, step<ClStateStillPlaybackSd, stopToThumbnails>, STATE_THUMBNAIL, false},
};

ClStateStillPlaybackSd::ClStateStillPlaybackSd()
{
    m_iStateId = STATE_STILL_PLAYBACK_SD;
    // Puts 8 into iSwitchInputState and 2 into iCompareSelect, where the USB state uses 7 and 1.
    enterPlayback(8, 2);
}

// A failed start is only recorded here; the notice and the way back to the thumbnails wait for the
// first execute(), and the base initialize() runs in both cases.
int ClStateStillPlaybackSd::initialize()
{
    LOG_DEBUG("ClStateStillPlaybackSd");
    const std::string failure = startPlayback();
    m_bPlaybackStarted = failure.empty();
    if (!m_bPlaybackStarted) {
        m_strPlaybackResult = failure;
    }
    return AbstState::initialize();
}

// Works from general to specific: audio, rotation, card, mount, file. The returned text becomes
// the result in the failure notice, so it separates a missing card ("media not found") from other
// failures ("playback failed").
std::string ClStateStillPlaybackSd::startPlayback()
{
    unsigned int answer[4] = {0, 0, 0, 0};
    // A failure here is logged and the start goes on, unlike the later steps, which end it.
    if (library().setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
    block().iPlaybackRotation = 0;
    if (camera().setRotate(kStillUnrotated, answer) < 0) {
        LOG_ERROR("Failed setRotate");
        return "playback failed";
    }
    if (block().iSdMountState != 1) {
        return "media not found";
    }
    // NotStarted gives "playback failed" rather than "media not found", because a check that did
    // not run says nothing about the card. The details are already logged by checkMountLogged().
    switch (checkMountLogged(media_path::kSdRoot, STATE_SEND_ORIGIN)) {
    case playback_media::eMOUNT_t::NotStarted:
        return "playback failed";
    case playback_media::eMOUNT_t::NotMounted:
        return "media not found";
    case playback_media::eMOUNT_t::Mounted:
        break;
    }
    return playPicked(STATE_SEND_ORIGIN) ? "" : "playback failed";
}

// The origin comes from the caller, so a failure is logged under the entry or under the judge,
// whichever asked for the picture.
bool ClStateStillPlaybackSd::playPicked(const Origin& origin)
{
    const stPLAY_PARAM_t pick = playParams();
    const playback_media::stPICK_t file = playback_media::checkPick(media_path::kSdRoot, pick.path);
    if (file.kind == playback_media::ePICK_t::Missing) {
        logError(origin.function, origin.file, origin.line, "%s/%s:file is not existed", file.directory.c_str(),
                 file.name.c_str());
        return false;
    }
    if (file.kind == playback_media::ePICK_t::Empty) {
        logError(origin.function, origin.file, origin.line, "%s/%s:file size is 0 byte", file.directory.c_str(),
                 file.name.c_str());
        return false;
    }
    // The camera reads the card itself: it is given the path as picked.
    unsigned int answer[4] = {0, 0, 0, 0};
    if (camera().writeString(CAMLINK_PATH_PHYS_ADDR, pick.path.c_str()) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed writeString");
        return false;
    }
    // The path must already be written when the number and type are given, and setStillPlayback
    // comes last because it starts what the two earlier calls have described. A failure in between
    // returns before that start.
    if (camera().setPlaybackFilePath(static_cast<unsigned int>(pick.number), pick.type.c_str(), answer) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed setPlaybackFilePath");
        return false;
    }
    if (camera().setStillPlayback(kFromSd, answer) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed setStillPlayback");
        return false;
    }
    return true;
}

AbstState* ClStateStillPlaybackSd::execute()
{
    // The object is passed twice, once as the AbstState and once as its stPLAYBACK_MEMBERS_t base.
    // That base is private, so the conversion works only from inside this class.
    return playbackTick(*this, *this, "success playback still sd", "failed playback still sd", STATE_SEND_ORIGIN);
}

AbstState* ClStateStillPlaybackSd::judgeNextStateTransition()
{
    return judgePlayback(*this, *this, s_judge, STATE_SEND_ORIGIN);
}

void ClStateStillPlaybackSd::onSwitchCamera(ClStateStillPlaybackSd&, const Origin& o)
{
    library().forcedFunctionStop();
    state_answer::sendScreenRequest("camera live", o);
}

void ClStateStillPlaybackSd::onStillCapture(ClStateStillPlaybackSd& s, const Origin& o)
{
    refuseCapture(s.m_strPlaybackResult, o);
}

void ClStateStillPlaybackSd::onRecordStart(ClStateStillPlaybackSd& s, const Origin& o)
{
    refuseRecording(s.m_strPlaybackResult, o);
}

void ClStateStillPlaybackSd::onUsbStillPlayback(ClStateStillPlaybackSd&, const Origin& o)
{
    library().forcedFunctionStop();
    modeLive("failed stop playback sd", o);
}

void ClStateStillPlaybackSd::onPictureChange(ClStateStillPlaybackSd& s, const Origin& o)
{
    // The lambda lets the shared changePicture() replay through this state's own playPicked(), and
    // only after it has reset the readiness and the wait count.
    changePicture(s, [&] { return s.playPicked(o); }, o);
}

void ClStateStillPlaybackSd::onSdFormat(ClStateStillPlaybackSd&, const Origin& o)
{
    logError(o.function, o.file, o.line, "Failed sd until");
    library().forcedFunctionStop();
    state_answer::sendMediaRemovedNotice(o);
}

void ClStateStillPlaybackSd::onPlaybackSuccess(ClStateStillPlaybackSd& s, const Origin&)
{
    // Opens the picture change ahead of the countdown: a success report on the fifth tick allows a
    // new pick at once instead of after all 30 wait ticks.
    s.m_bPlaybackReady = true;
}

void ClStateStillPlaybackSd::onPlaybackFailure(ClStateStillPlaybackSd& s, const Origin& o)
{
    // The row itself names STATE_THUMBNAIL, so m_bBackToThumbnails is not needed here.
    leaveForThumbnails(s.m_strPlaybackResult, "Failed setRotationNonStateUpdate", o);
}

void ClStateStillPlaybackSd::onUvcStart(ClStateStillPlaybackSd&, const Origin& o)
{
    modeLive("failed stop playback sd", o);
    rotateBack("Failed setRotation", o);
}

