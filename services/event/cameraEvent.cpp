// Camera event frames of the RTOS notification channel and their decoding into messages for the hub.
#include "cameraEvent.h"

#include "am_json.h"
#include "am_log.h"

#include <cstring>
#include <string>

namespace {

using am::json::Json;

// Turns one delivery of the event channel into an action that says which message to queue for the
// hub and which shared-block words to store. acceptCameraEvent comes first and fills the frame;
// decodeCameraEvent then picks a decoder by cmd_set and cmd and lets it fill a fresh action. The
// decoders share a few helpers that build the JSON body and set the queue fields. Nothing here
// queues, flushes or touches the block: noticeward::camLinkNotifyCallback carries the action out,
// in the order its flags ask for.
int32_t asSigned(uint32_t word)
{
    return static_cast<int32_t>(word);
}

// {"dest": "system", "src": "event", key: member}, in json11's text.
std::string eventBody(const char* key, Json member)
{
    Json body = Json::object();
    body["dest"] = "system";
    body["src"] = "event";
    // The key must be neither "dest" nor "src", or the member would replace that entry of the
    // envelope.
    body[key] = std::move(member);
    return am::json::dump(body);
}

// An action holds a single message, so a second call would replace the first.
void queueMessage(stCAMERA_EVENT_ACTION_t& action, int id, std::string body)
{
    action.queue = true;
    action.id = id;
    action.body = std::move(body);
    // Derived from the id, not chosen by the decoders, so failed results, playback times and null
    // bodies under this id are flushed for as well.
    action.syncFirst = (id == IPC_EVENT_PROCESS_FINISHED);
}

void queueMember(stCAMERA_EVENT_ACTION_t& action, int id, const char* key, Json member)
{
    queueMessage(action, id, eventBody(key, std::move(member)));
}

// Only 0 reads as inserted; 1 and every other value read as removed.
const char* insertedOrRemoved(uint32_t word)
{
    return word == 0 ? "inserted" : "removed";
}

// Codes outside the list, such as 0, 4 or 5, come out as 480p60fps, so a connect message carries a
// resolution whatever the code.
const char* resolutionWord(uint32_t code)
{
    switch (code) {
    case 1: return "4k30fps";
    case 2: return "2k60fps";
    case 3: return "720p60fps";
    case 6: return "1024x768p60fps";
    case 7: return "640x480p59.94fps";
    default: return "480p60fps";
    }
}

// The connection object of an output (HDMI or RGB), chosen by notify1.
void queueConnection(stCAMERA_EVENT_ACTION_t& action, const char* key, const stCAMLINK_EVENT_t& f, bool rgb)
{
    Json connection;
    switch (f.notify1) {
    case 1:
        // Leaves before anything is queued, so the hub hears nothing of this event. The same words
        // on HDMI give "4k30fps".
        if (rgb && f.notify2 == 1) {
            LOG_ERROR("RGB can not ouput 4K");
            return;
        }
        // With notify1 = 1 and notify2 = 2 on HDMI, the "hdmi" member becomes {"connection":
        // {"connect": {"resolution": "2k60fps"}}}.
        connection = {{"connect", {{"resolution", resolutionWord(f.notify2)}}}};
        break;
    case 2: connection = {{"disconnect", "ok"}}; break;
    case 3: connection = {{"connect", "ng"}}; break;
    case 4: connection = {{"connect", "not supported"}}; break;
    case 5: connection = {{"disconnect", "ng"}}; break;
    default:
        // An unlisted notify1 still queues a message, but its body is the bare JSON null, without
        // dest, src or the output's key.
        queueMessage(action, IPC_EVENT_STATUS_CHANGED, am::json::dump(Json(nullptr)));
        return;
    }
    queueMember(action, IPC_EVENT_STATUS_CHANGED, key, Json{{"connection", connection}});
}

// A failed outcome {"status": "ng", "result": R}, or {"status": "ok"}.
Json outcome(bool failed, const char* result)
{
    if (failed) {
        return Json{{"status", "ng"}, {"result", result}};
    }
    return Json{{"status", "ok"}};
}

void zoom(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    const char* status = f.notify2 == 1 ? "start" : f.notify2 == 2 ? "working" : "stop";
    // The same tests on notify2 as for the status text above; change both together, or the block
    // and the message will disagree.
    const int32_t state = f.notify2 == 1 ? ZOOM_STATE_START : f.notify2 == 2 ? ZOOM_STATE_WORKING : ZOOM_STATE_STOP;
    queueMember(a, IPC_EVENT_RTOS_EVENT_NOTICE, "zoom",
                Json{{"status", status}, {"position", asSigned(f.notify1)}, {"max position", asSigned(f.notify3)}});
    // Stored after the message is queued, because writesFirst stays false. These are three
    // separate stores, so a reader may meet a new position beside the old state.
    a.writes = {{&stAllSettingValue_t::iZoomPos, asSigned(f.notify1)},
                {&stAllSettingValue_t::iZoomMaxPos, asSigned(f.notify3)},
                {&stAllSettingValue_t::iZoomState, state}};
}

void focus(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_RTOS_EVENT_NOTICE, "focus", Json{{"status", f.notify1 == 1 ? "begin" : "end"}});
}

// The event itself is the whole news; none of the notify words are read.
void externalHdmi(const stCAMLINK_EVENT_t&, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_EXTERNAL_HDMI_EVENT, "hdmi", "detect");
}

void hdmiCable(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_STATUS_CHANGED, "hdmi", Json{{"cable", insertedOrRemoved(f.notify1)}});
}

void sdCard(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_STATUS_CHANGED, "sd card", Json{{"status", insertedOrRemoved(f.notify1)}});
}

void hdmiConnection(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueConnection(a, "hdmi", f, false);
}

void rgbCable(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_STATUS_CHANGED, "rgb", Json{{"cable", insertedOrRemoved(f.notify1)}});
}

void rgbConnection(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueConnection(a, "rgb", f, true);
}

void stillFinished(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    // Any nonzero word is a failure here, while the recording, playback and format results fail
    // only on exactly 1: a 2 reads "ng" here and "ok" there.
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "still", f.notify1 == 0 ? "ok" : "ng");
}

void recordingFinished(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    // Worked out for every frame, but outcome() uses it only when notify1 is 1.
    const char* result = f.notify2 == 1 ? "4gb limit" : f.notify2 == 2 ? "2hour limit" : f.notify2 == 3 ? "media full" : "";
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "video", outcome(f.notify1 == 1, result));
}

void playbackFinished(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    const char* type = f.notify2 == 0 ? "still" : "video";
    const char* result = f.notify3 == 1 ? "file read" : f.notify3 == 2 ? "decode" : "";
    // The type is the key of the inner object: notify1 = 1, notify2 = 0, notify3 = 2 gives
    // "playback": {"still": {"status": "ng", "result": "decode"}}.
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "playback", Json{{type, outcome(f.notify1 == 1, result)}});
}

void formatFinished(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    // The slot travels as unsigned decimal text, not as a signed number.
    Json member{{"status", "ok"}, {"slot", std::to_string(f.notify2)}};
    // A failure overwrites the status and adds a result; the slot stays in both outcomes.
    if (f.notify1 == 1) {
        member["status"] = "ng";
        member["result"] = f.notify3 == 1 ? "format" : f.notify3 == 2 ? "not supported" : "";
    }
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "format", std::move(member));
}

void playbackTime(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "playback time",
                Json{{"current time", asSigned(f.notify1)}, {"last time", asSigned(f.notify2)}});
    // Only the current time goes to the block; the last time travels in the message alone.
    a.writes = {{&stAllSettingValue_t::iPlaybackTime, asSigned(f.notify1)}};
    // The block must hold the new time before the message is queued, so that whoever reads it on
    // that message does not find the previous time.
    a.writesFirst = true;
}

// Only logged: the action stays empty and the hub is not told.
void previewError(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t&)
{
    LOG_ERROR("notify preview error.err code = %d", asSigned(f.notify1));
}

void captureError(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    LOG_ERROR("notify image capture error.err code = %d", asSigned(f.notify1));
    // The same body as a failed stillFinished; the error code appears only in the log.
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "still", "ng");
}

void recordingError(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    LOG_ERROR("notify video recording error.err code = %d", asSigned(f.notify1));
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "video", outcome(true, "proc error"));
}

void playbackError(const stCAMLINK_EVENT_t& f, stCAMERA_EVENT_ACTION_t& a)
{
    LOG_ERROR("notify playback error.err code = %d", asSigned(f.notify1));
    // Here "playback" holds a plain string, whereas playbackFinished puts an object under the same
    // key, so a reader of the message has to accept both.
    queueMember(a, IPC_EVENT_PROCESS_FINISHED, "playback", "ng");
}

// Events a group does not list.
void ignored(const stCAMLINK_EVENT_t&, stCAMERA_EVENT_ACTION_t&) {}

// Answers an unlisted process result with a bare null body, which still goes out under the id that
// asks for a flush.
void unknownResult(const stCAMLINK_EVENT_t&, stCAMERA_EVENT_ACTION_t& a)
{
    queueMessage(a, IPC_EVENT_PROCESS_FINISHED, am::json::dump(Json(nullptr)));
}

void unknownError(const stCAMLINK_EVENT_t&, stCAMERA_EVENT_ACTION_t&)
{
    LOG_ERROR("invalid error");
}

using fnEVENTDECODER = void (*)(const stCAMLINK_EVENT_t&, stCAMERA_EVENT_ACTION_t&);

// One row form for both tables; in kGroups the cmd is not looked at.
struct stEVENT_ENTRY_t {
    uint32_t cmdSet;
    uint32_t cmd;
    fnEVENTDECODER decode;
};

// The cmd values repeat between groups (0x100 occurs in all five), so a row is identified by both
// numbers. The first match wins, so a pair must be listed once.
const stEVENT_ENTRY_t kEvents[] = {
    {CAMLINK_EVENT_LENS, 0x100, zoom},
    {CAMLINK_EVENT_LENS, 0x200, focus},
    {CAMLINK_EVENT_EXTERNAL_INPUT, 0x100, externalHdmi},
    {CAMLINK_EVENT_STATUS_CHANGE, 0x100, hdmiCable},
    {CAMLINK_EVENT_STATUS_CHANGE, 0x200, sdCard},
    {CAMLINK_EVENT_STATUS_CHANGE, 0x300, hdmiConnection},
    {CAMLINK_EVENT_STATUS_CHANGE, 0x400, rgbCable},
    {CAMLINK_EVENT_STATUS_CHANGE, 0x500, rgbConnection},
    {CAMLINK_EVENT_PROCESS_RESULT, 0x100, stillFinished},
    {CAMLINK_EVENT_PROCESS_RESULT, 0x200, recordingFinished},
    {CAMLINK_EVENT_PROCESS_RESULT, 0x300, playbackFinished},
    {CAMLINK_EVENT_PROCESS_RESULT, 0x400, formatFinished},
    {CAMLINK_EVENT_PROCESS_RESULT, 0x600, playbackTime},
    {CAMLINK_EVENT_PROCESS_ERROR, 0x100, previewError},
    {CAMLINK_EVENT_PROCESS_ERROR, 0x200, captureError},
    {CAMLINK_EVENT_PROCESS_ERROR, 0x300, recordingError},
    {CAMLINK_EVENT_PROCESS_ERROR, 0x400, playbackError},
};

// What each group does with an event it does not list; a group not here is dropped.
const stEVENT_ENTRY_t kGroups[] = {
    {CAMLINK_EVENT_LENS, 0, ignored},
    {CAMLINK_EVENT_EXTERNAL_INPUT, 0, ignored},
    {CAMLINK_EVENT_STATUS_CHANGE, 0, ignored},
    {CAMLINK_EVENT_PROCESS_RESULT, 0, unknownResult},
    {CAMLINK_EVENT_PROCESS_ERROR, 0, unknownError},
};

// Gives a callable decoder for every input, which lets decodeCameraEvent call the result
// unchecked. A process result with cmd 0x500 is not in kEvents and falls to unknownResult; a lens
// event 0x300 falls to ignored, as does an unknown group.
fnEVENTDECODER findDecoder(uint32_t cmdSet, uint32_t cmd)
{
    for (const auto& entry : kEvents) {
        if (entry.cmdSet == cmdSet && entry.cmd == cmd) {
            return entry.decode;
        }
    }
    for (const auto& group : kGroups) {
        if (group.cmdSet == cmdSet) {
            return group.decode;
        }
    }
    return ignored;
}

}  // namespace

bool acceptCameraEvent(bool ownChannel, const void* data, uint32_t length, uint32_t cont, stCAMLINK_EVENT_t& frame)
{
    // A longer delivery is accepted and only its first 32 bytes are used. On this refusal the
    // frame is left untouched.
    if (!ownChannel || data == nullptr || cont == 1 || length < sizeof(stCAMLINK_EVENT_t)) {
        LOG_ERROR("Receive notify format error");
        return false;
    }
    // Copying asks nothing of the data's alignment and leaves the frame independent of the link's
    // buffer.
    std::memcpy(&frame, data, sizeof(frame));
    // The frame is already overwritten when the magic fails, so its contents count only after a
    // true return.
    if (frame.code != CAMLINK_EVENT_MAGIC) {
        LOG_ERROR("Receive notify format error");
        return false;
    }
    return true;
}

stCAMERA_EVENT_ACTION_t decodeCameraEvent(const stCAMLINK_EVENT_t& frame)
{
    LOG_NOTICE("code: %08x, ver: %d, cmd_set: %08x, cmd: %08x", frame.code, asSigned(frame.ver), frame.cmd_set,
               frame.cmd);
    LOG_NOTICE("notify1: %08x, notify2: %08x, notify3: %08x, notify4: %08x", frame.notify1, frame.notify2,
               frame.notify3, frame.notify4);
    // Starts with queue false and no writes, so a decoder that does nothing yields an action that
    // does nothing.
    stCAMERA_EVENT_ACTION_t action;
    findDecoder(frame.cmd_set, frame.cmd)(frame, action);
    return action;
}
