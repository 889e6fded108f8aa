// The movie recording states' shared procedures: stop commands, end notices, clean-up, power saving.
#include "movieRecordingBase.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "miniStateEvents.h"
#include "requestWords.h"
#include "zuvocamlink.h"

#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace request_words;

// Ends recordings for the recording states and tidies up after them. A stop switches the camera to
// live mode and halts the limit timer; the outcome then comes back as a request for the derived
// state's judge. The end reason, file path and stop flag are shared with the derived states, which
// set the path before the clean-up can find anything.
constexpr unsigned int kModeLive = 2;  // ends a running recording

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

// Every "MP4", in any letter case, as "THM".
std::string thumbnailOf(std::string path)
{
    for (size_t i = 0; i + 3 <= path.size(); ++i) {
        // The cast keeps toupper() defined for bytes above 127. A path such as "a/b.mp4" becomes
        // "a/b.THM"; a directory name containing "mp4" changes too.
        if (std::toupper(static_cast<unsigned char>(path[i])) == 'M' &&
            std::toupper(static_cast<unsigned char>(path[i + 1])) == 'P' && path[i + 2] == '4') {
            path.replace(i, 3, "THM");
            i += 2;
        }
    }
    return path;
}

// A file of the device that exists and is empty.
bool isEmptyFile(const std::string& devicePath)
{
    struct stat st;
    return !devicePath.empty() && stat(am::devicePath(devicePath).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size == 0;
}

void removeNamed(const std::string& devicePath)
{
    const std::string name = devicePath.substr(devicePath.rfind('/') + 1);
    LOG_WARN("%s file is removed for failed get record", name.c_str());
    unlink(am::devicePath(devicePath).c_str());
}

}  // namespace

void AbstStateMovieRecording::offerUserActivity()
{
    ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
}

void AbstStateMovieRecording::countPowerSaving()
{
    if (ClStateMachine::s_pInstance->m_pSettingBlock->iLowPowerMode != 0 && --m_PowerSavingTickCount <= 0) {
        m_PowerSavingTickCount = 6000;
        offerUserActivity();
    }
}

// The flag is set before the command, so a failed stop is not retried. The limit timer is halted
// in both cases.
void AbstStateMovieRecording::sendStopOnce()
{
    if (m_IsStopSent) {
        return;
    }
    m_IsStopSent = true;
    unsigned int words[4] = {0, 0, 0, 0};
    if (camera().setChangeMode(kModeLive, words) != 0) {
        LOG_ERROR("failed stop recording");
        // The failure ends the recording state through its report.
        ClStateMachine::setRequest(REQ_VIDEO_FAILURE, 1, 1);
    }
    ClStateMachine::s_pInstance->stopRecordingLimitTimer();
}

// Neither reads nor sets m_IsStopSent, so a later sendStopOnce() can still send its own command.
void AbstStateMovieRecording::stopAtLimit()
{
    unsigned int words[4] = {0, 0, 0, 0};
    if (camera().setChangeMode(kModeLive, words) != 0) {
        LOG_ERROR("failed stop recording");
    }
    ClStateMachine::s_pInstance->stopRecordingLimitTimer();
}

void AbstStateMovieRecording::endNotice(const char* reason, const Origin& origin)
{
    m_RecordEndReason = reason;
    state_answer::sendOutcomeNotice("video", m_RecordEndReason, origin);
}

// The thumbnail is looked at only when the movie itself is empty; a movie with data keeps both
// files, and nothing is flushed.
void AbstStateMovieRecording::removeEmptyFiles()
{
    if (!isEmptyFile(m_RecordFilePath)) {
        return;
    }
    removeNamed(m_RecordFilePath);
    const std::string thumbnail = thumbnailOf(m_RecordFilePath);
    if (isEmptyFile(thumbnail)) {
        removeNamed(thumbnail);
    }
    am::runCommand({"/bin/sync"});
}

// Overwrites any end reason set earlier: the notice goes out with it cleared, and "not supported"
// remains afterwards.
void AbstStateMovieRecording::refuseStillCapture(const Origin& o)
{
    m_RecordEndReason.clear();
    LOG_DEBUG("STILL Failure");
    state_answer::sendOutcomeNotice("still", m_RecordEndReason, o);
    m_RecordEndReason = "not supported";
    state_answer::sendAnswer(state_answer::eANSWER_KEY::StillCapture, state_answer::eANSWER_FORM::Busy, o);
}
