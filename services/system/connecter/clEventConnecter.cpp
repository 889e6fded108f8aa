// The hub's connecter to the event service: its endpoint, its message map and its handlers.
#include "clEventConnecter.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "clScreenConnecter.h"
#include "connecterInstance.h"
#include "connecterParts.h"
#include "connecterReader.h"
#include "eventReaders.h"
#include "hubMessageIds.h"
#include "requestWords.h"
#include "zuvocamlink.h"

namespace {

using namespace connecter_parts;
using namespace connecter_reader;
using namespace event_reader;
using namespace request_words;

// Receives the event service's messages and turns them into changes of the shared settings and
// request bits for the state machine. Plug messages are first checked in recvMsgProcess and may be
// dropped there; the others go on to the base class, and the message map pairs each id with its
// handler. Apart from the test message, a handler gives handle a reader, which parses the message,
// and an action, which does the work. Where an action both changes a setting and raises a bit, the
// setting is written first, so that whoever sees the bit finds the new value.
clEventConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;

constexpr unsigned int kOutputStatusItem = 0x200;
constexpr const char* kSdMountPoint = "/run/sd";

// Raises bits in request word 0. Job results whose table row names its own word go through
// raiseResultBit instead.
void setWord0(uint32_t bits)
{
    ClStateMachine::setRequest(bits, 0, 1);
}

// Two values count as automatic, 0 and 9, and actHdmiConnectNg gives each its own fallback. Any
// other value is a fixed resolution, which a monitor's report must not override.
bool isAutomatic(int32_t resolution)
{
    return resolution == 0 || resolution == 9;
}

// For texts whose level is known only at run time, such as those of the resolution tables. The
// text is passed as an argument of "%s", so a percent sign in it is not read as a format.
void logAt(const stLOG_SITE_t& site, eLOG_LEVEL level, const char* text)
{
    switch (level) {
    case eLOG_LEVEL::Error: logError(site.function, site.file, site.line, "%s", text); break;
    case eLOG_LEVEL::Warn: logWarn(site.function, site.file, site.line, "%s", text); break;
    case eLOG_LEVEL::Debug: logDebug(site.function, site.file, site.line, "%s", text); break;
    }
}

// The output status query: word 0 is 1 with an HDMI monitor, word 1 with an RGB monitor. A failed
// query is logged and read as neither monitor being there.
void queryOutputStatus(unsigned int (&words)[4])
{
    if (ClZuvoZodo::getInstance()->getHardwareStatus(static_cast<eCAMLINK_SUB_COMMAND>(kOutputStatusItem), words) != 0) {
        LOG_ERROR_RUN("Failed getHardwareStatus");
        // With all words zero, actRgbConnect takes HDMI as absent and raises its request, and
        // actHdmiDisconnect takes RGB as absent and resets its state.
        words[0] = words[1] = words[2] = words[3] = 0;
    }
}

// Mass storage with the cable in: the computer owns the card, so the hub only reads it.
bool sdWritable()
{
    const stAllSettingValue_t& block = settings();
    // Both values must be 1 for a read-only mount: mode 1 with the cable out still gives a
    // writable card. The answer holds for the moment of mounting; the handlers here do not remount
    // when the mode or the cable changes later.
    return !(block.iUsbModeState == 1 && block.iUsbCableState == 1);
}

// --- 403 ---

int actHdmiConnect(const std::string& resolution)
{
    LOG_DEBUG("HDMI Resolution %s", resolution.c_str());
    if (isAutomatic(machine().m_iResolutionRequest)) {
        const stMONITOR_RESOLUTION_t monitor = hdmiResolution(resolution, settings().iAspectRatioState);
        // A negative code means that the text gave no usable resolution; the last stored monitor
        // state then stays.
        if (monitor.code >= 0) {
            settings().iHdmiMonitorState = monitor.code;
            logAt(CONNECTER_SITE, monitor.level, monitor.log);
        }
    } else {
        LOG_DEBUG("manual resolution");
    }
    // Raised on every path, also with a manual resolution or a text without a code, when no
    // setting was changed.
    setWord0(REQ_STATUS_CHANGED);
    return 0;
}

int actHdmiConnectNg()
{
    LOG_INFO_RUN("Connection NG.Successful resolution switching");
    // After a failed switch an automatic request falls back to a set code: request 0 stores 4 and
    // request 9 stores 8. With a fixed resolution nothing is stored and no bit is raised.
    const int32_t target = machine().m_iResolutionRequest;
    if (target == 0) {
        LOG_INFO_RUN("Resolution is FHD");
        settings().iHdmiMonitorState = 4;
        setWord0(REQ_STATUS_CHANGED);
    } else if (target == 9) {
        LOG_INFO_RUN("Resolution is 480p");
        settings().iHdmiMonitorState = 8;
        setWord0(REQ_STATUS_CHANGED);
    }
    return 0;
}

int actHdmiDisconnect(const std::string& result)
{
    LOG_DEBUG("HDMI Disconnect Result %s", result.c_str());
    // The stored setting decides here, not the state machine's request as in the connect handlers.
    // With a fixed resolution the unplugged cable changes nothing, so the output status is not
    // even queried.
    if (!isAutomatic(settings().iResolutionState)) {
        return 0;
    }
    unsigned int words[4] = {0, 0, 0, 0};
    queryOutputStatus(words);
    // Word 1 stands for the RGB monitor. When it is 0 the RGB state is set to 4; when a monitor is
    // there, the state stored by its last connect message stays.
    if (words[1] == 0) {
        settings().iRgbMonitorState = 4;
        LOG_INFO_RUN("HDMI cable not connected.Switch RGB resolution.");
    }
    setWord0(REQ_STATUS_CHANGED);
    return 0;
}

int actRgbConnect(const std::string& resolution)
{
    LOG_DEBUG("RGB Resolution %s", resolution.c_str());
    bool follow = false;
    if (isAutomatic(machine().m_iResolutionRequest)) {
        const stMONITOR_RESOLUTION_t monitor = rgbResolution(resolution);
        if (monitor.code >= 0) {
            settings().iRgbMonitorState = monitor.code;
        }
        logAt(CONNECTER_SITE, monitor.level, monitor.log);
    } else {
        LOG_DEBUG("manual resolution");
        // The setting says automatic while the state machine keeps a fixed resolution.
        follow = isAutomatic(settings().iResolutionState);
    }
    unsigned int words[4] = {0, 0, 0, 0};
    queryOutputStatus(words);
    // HDMI takes precedence. With words 1 and 1 and an automatic request, the RGB code is stored
    // but no bit is raised; with words 0 and 1 the output follows the RGB monitor.
    if (words[0] == 0) {
        follow = true;
    }
    if (follow) {
        setWord0(REQ_STATUS_CHANGED);
        LOG_INFO_RUN("HDMI cable not connected, or resolution chaneged form auto to fixed.Switch RGB resolution.");
    }
    return 0;
}

int actSdInserted()
{
    LOG_DEBUG("IPC_VALUE_INSERTED");
    // The mount comes first because the autorun step is run only for a card that is mounted. A
    // failed mount ends the handler with -1.
    if (!machine().mount_zodofs(kSdMountPoint, sdWritable())) {
        LOG_ERROR_RUN("Failed to mount sd.");
        return -1;
    }
    ClStateMachine::exec_autorun();
    return 0;
}

int actSdRemoved()
{
    LOG_DEBUG("IPC_VALUE_REMOVED");
    machine().umount_zodofs(kSdMountPoint);  // a card gone unmounted is no failure
    // Raised after the unmount, so that whoever handles the bit finds the unmount already
    // attempted.
    setWord0(REQ_SD_FORMAT);
    return 0;
}

int actStatusChanged(const stSTATUS_CHANGE_t& status)
{
    // There is no default case, so a compiler that checks enum switches can point out a new change
    // without a case. The return after the switch covers values outside the enum. The plain cable
    // notices are only logged; settings and requests change with the connect and disconnect
    // messages.
    switch (status.change) {
    case eSTATUS_CHANGE::HdmiCableInserted:
    case eSTATUS_CHANGE::RgbCableInserted: LOG_DEBUG("IPC_VALUE_INSERTED"); return 0;
    case eSTATUS_CHANGE::HdmiCableRemoved:
    case eSTATUS_CHANGE::RgbCableRemoved: LOG_DEBUG("IPC_VALUE_REMOVED"); return 0;
    case eSTATUS_CHANGE::HdmiNotSupported: LOG_DEBUG("HDMI Resolution Not Supported"); return 0;
    case eSTATUS_CHANGE::RgbNotSupported: LOG_DEBUG("RGB Resolution Not Supported"); return 0;
    case eSTATUS_CHANGE::HdmiConnect: return actHdmiConnect(status.text);
    case eSTATUS_CHANGE::HdmiConnectNg: return actHdmiConnectNg();
    case eSTATUS_CHANGE::HdmiDisconnect: return actHdmiDisconnect(status.text);
    case eSTATUS_CHANGE::RgbConnect: return actRgbConnect(status.text);
    case eSTATUS_CHANGE::SdInserted: return actSdInserted();
    case eSTATUS_CHANGE::SdRemoved: return actSdRemoved();
    case eSTATUS_CHANGE::None: return 0;
    }
    return 0;
}

// --- 404 ---

void raiseResultBit(const stRESULT_BIT_t& row)
{
    // A negative word marks a result that has no request bit; it must not reach setRequest as a
    // word index.
    if (row.word >= 0) {
        ClStateMachine::setRequest(row.bit, row.word, 1);
    }
}

int sendFormatNotice(bool ok, const std::string& result)
{
    stIPCHEADER_t notice = formatNotice(ok, result);
    clScreenConnecter* screen = clScreenConnecter::getInstance();
    // A missing screen connecter and a failed send are treated alike: both give -1, and
    // actFormatFinished then stops before its remaining steps.
    if (screen == nullptr || screen->sender(&notice) < 0) {
        LOG_ERROR_RUN("Failed sender");
        return -1;
    }
    return 0;
}

int actFormatFinished(const stPROCESS_RESULT_t& report)
{
    // The status is read without a check: actProcessFinished, the caller, has already returned for
    // a report without one.
    const bool ok = *report.status == "ok";
    LOG_DEBUG("%s", resultBit(eJOB::Format, ok).log);
    if (ok) {
        if (sendFormatNotice(true, std::string()) < 0) {
            return -1;
        }
        LOG_DEBUG("IPC_VALUE_INSERTED");
        if (!machine().mount_zodofs(kSdMountPoint, sdWritable())) {
            LOG_ERROR_RUN("Failed to mount sd.");
            return -1;
        }
    } else {
        if (report.result) {
            LOG_DEBUG("%s%s", resultBit(eJOB::Format, false).failureResultLog, report.result->c_str());
        }
        // Without a result the screen still learns that the format failed, or it waits for ever.
        if (sendFormatNotice(false, report.result.value_or(std::string())) < 0) {
            return -1;
        }
    }
    // Reached after a successful and after a failed format alike, but not when the notice could
    // not be sent or the mount failed, since those paths return earlier.
    library().setMenuDisplayState("off");
    return 0;
}

int actProcessFinished(const stPROCESS_RESULT_t& report)
{
    // The two playback reports are handled before the status check because they do not use a
    // status word: one carries a time, the other is a failure by its kind alone.
    switch (report.job) {
    case eJOB::PlaybackTime:
        settings().iPlaybackLastTime = report.lastTime;
        return 0;
    case eJOB::PlaybackError: {
        const stRESULT_BIT_t& row = resultBit(eJOB::PlaybackError, false);
        LOG_DEBUG("%s", row.log);
        raiseResultBit(row);
        return 0;
    }
    default:
        break;
    }
    if (!report.status) {
        return 0;  // a report without a status word says nothing
    }
    // Format leaves the common path here, as it also has to inform the screen and mount the card;
    // its table row then serves only for the log texts.
    if (report.job == eJOB::Format) {
        return actFormatFinished(report);
    }
    const bool ok = *report.status == "ok";
    const stRESULT_BIT_t& row = resultBit(report.job, ok);
    LOG_DEBUG("%s", row.log);
    if (!ok && report.result && row.failureResultLog != nullptr) {
        LOG_DEBUG("%s%s", row.failureResultLog, report.result->c_str());
    }
    if (report.job == eJOB::Video && !ok && report.result) {
        // A result that names a recording limit gives a non-zero bit. The record state then
        // becomes 2 and only that bit is raised, in place of the table's failure bit. Zero means
        // an ordinary failure, which falls through to the table row.
        if (const uint32_t limit = videoLimitBit(*report.result)) {
            settings().iRecordState = 2;
            setWord0(limit);
            return 0;
        }
    }
    // A failed recording without a result sets its bit too: the recording state must learn it ended.
    raiseResultBit(row);
    return 0;
}

}  // namespace

const stMSGHANDLER_t clEventConnecter::s_msgMap[] = {
    {IPC_FROM_EVENT_MESSAGE_TEST, ON_FROM_EVENT_MESSAGE_TEST},
    {IPC_EVENT_RTOS_EVENT_NOTICE, ON_IPC_EVENT_RTOS_EVENT_NOTICE},
    {IPC_EVENT_STATUS_CHANGED, ON_IPC_EVENT_STATUS_CHANGED},
    {IPC_EVENT_PROCESS_FINISHED, ON_IPC_EVENT_PROCESS_FINISHED},
    {IPC_EVENT_EXTERNAL_HDMI_EVENT, ON_IPC_EVENT_EXTERNAL_HDMI_EVENT},
};
// Has to be computed after the rows: the header declares the array without a bound, so sizeof
// cannot be used there. A new row is counted without further change.
const size_t clEventConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clEventConnecter* clEventConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clEventConnecter class");
}

int clEventConnecter::recvMsgProcess(stIPCHEADER_t& answer)
{
    // Only these two ids are subject to the check. A refused message is dropped with 0, as if
    // handled, and is not kept for later.
    const bool plugged = answer.id == IPC_EVENT_STATUS_CHANGED || answer.id == IPC_EVENT_EXTERNAL_HDMI_EVENT;
    if (plugged && !peripheralServed(answer.id)) {
        return 0;
    }
    return clSvcConnection::recvMsgProcess(answer);
}

int clEventConnecter::ON_FROM_EVENT_MESSAGE_TEST(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_FROM_EVENT_MESSAGE_TEST");
    return 0;
}

// Focus runs begin and end (the autofocus machine), a zoom start (user activity).
int clEventConnecter::ON_IPC_EVENT_RTOS_EVENT_NOTICE(void* message, int, void*, int)
{
    // A mini event of 0 means that the notice has nothing for the state machine's library, so it
    // ends without a dispatch.
    return handle(message, CONNECTER_SITE, "ON_IPC_EVENT_RTOS_EVENT_NOTICE", readRtosEventNotice,
                  [](const stRTOS_NOTICE_t& notice) {
                      if (notice.miniEvent != 0) {
                          ClZuvoFunctionExecution::links().dispatchMiniEvent(notice.miniEvent, 0);
                      }
                      return 0;
                  });
}

// The two monitors' cables and resolutions, and the SD card.
int clEventConnecter::ON_IPC_EVENT_STATUS_CHANGED(void* message, int, void*, int)
{
    return handle(message, CONNECTER_SITE, "ON_IPC_EVENT_STATUS_CHANGED", readStatusChanged, actStatusChanged);
}

// The end of an RTOS job: still, recording, playback, SD format, playback time.
int clEventConnecter::ON_IPC_EVENT_PROCESS_FINISHED(void* message, int, void*, int)
{
    return handle(message, CONNECTER_SITE, "ON_IPC_EVENT_PROCESS_FINISHED", readProcessFinished, actProcessFinished);
}

// A source on the external HDMI input.
int clEventConnecter::ON_IPC_EVENT_EXTERNAL_HDMI_EVENT(void* message, int, void*, int)
{
    return handle(message, CONNECTER_SITE, "ON_IPC_EVENT_EXTERNAL_HDMI_EVENT", readExternalHdmiEvent,
                  [](const stHDMI_EVENT_t& event) {
                      // Only the arrival of a source raises the request; a message without
                      // detection is accepted and changes nothing.
                      if (event.detect) {
                          LOG_WARN("HDMI detect Success");
                          setWord0(REQ_EXTERNAL_HDMI_EVENT);
                      }
                      return 0;
                  });
}
