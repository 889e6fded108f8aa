// The network service object: the hub link of lanward, its message map and its guarded send path.
#include "lanward.h"

#include "am_json.h"
#include "am_log.h"
#include "clLanRequests.h"
#include "clNwCmdInterface.h"
#include "ipc_header.h"
#include "networkMessageIds.h"
#include "nwAnswer.h"
#include "requestLife.h"
#include "serviceShell.h"
#include "stAllSettingValue.h"

#include <utility>

namespace apps_service {

// False until the hub's shared-memory announcement has been served; checkCommand answers busy as
// long as it is.
std::atomic<bool> lanward::s_bReadySharedMemory{false};

namespace {

using Json = am::json::Json;

// Counts the hub's poll messages for countPoll, which decides whether a poll gets a log line.
std::atomic<int32_t> g_uPollCount{0};

// Gives back the parsed message or a discarded value, with the failure already logged. Callers
// must test is_discarded() before they look at members.
Json parseBody(const void* data)
{
    std::string error;
    Json body = am::json::parse(data == nullptr ? std::string() : am::service::requestText(data), &error);
    // The empty text parsed in place of a null pointer would leave a misleading parse error, so
    // error and result are both replaced here.
    if (data == nullptr) {
        error = "null input";
        body = Json(Json::value_t::discarded);
    }
    if (body.is_discarded()) {
        LOG_ERROR_RUN("error message: %s", error.c_str());
    }
    return body;
}

// The checks both parsers share: "dest" "network" and "src" "system".
bool isFromSystem(const Json& body, const char* notNetworkText)
{
    // The type is tested before the value is taken as a string, for "src" below as well. The
    // wording for a wrong "dest" comes from the caller because the two parsers log it differently.
    const Json& dest = am::json::member(body, "dest");
    if (!dest.is_string()) {
        LOG_ERROR_RUN("dest is not string type!!!");
        return false;
    }
    if (dest.get<std::string>() != "network") {
        LOG_ERROR_RUN("%s", notNetworkText);
        return false;
    }
    const Json& src = am::json::member(body, "src");
    if (!src.is_string()) {
        LOG_ERROR_RUN("src is not string type!!!");
        return false;
    }
    if (src.get<std::string>() != "system") {
        LOG_ERROR_RUN("No system IPC Command!!!");
        return false;
    }
    return true;
}

// Each request of the hub is answered with the oldest queued record: with none queued, the LAN
// command the engine holds goes out in this answer. Every handler ends with it.
int handOverToHub(int result = IPC_RESULT_NO_REPLY)
{
    // The engine is told that the hub was heard before the queue is looked at, and this happens
    // for each handled message, log-only ones included.
    ClNetworkCommandInterface::getInstance()->hubHeard();
    am::service::withService([](AbstService& service) {
        // A record still queued goes out first, in this answer; the held command then stays with
        // the engine until a later request finds the queue empty.
        if (service.queuedCount() == 0) {
            ClNetworkCommandInterface::getInstance()->handOverHeldCommand();
        }
        return 0;
    }, 0);
    // The result passes through untouched, so a handler with a result of its own, such as the
    // shared-memory one, still reports it.
    return result;
}

// The command in flight's hub is lost: the engine asks the rules of a request's life.
void lostHub(const char* reason, bool linkEnded, am::request_life::HolderGone holderGone)
{
    // The common callback for a lost hub: initialize gives it to the link watcher and the
    // shared-memory handler to hubAnnounced. holderGone is moved on, so it must not be used here
    // after the call.
    ClNetworkCommandInterface::getInstance()->failCommandInFlight(reason, linkEnded, std::move(holderGone));
}

int ON_IPC_NETWORK_TEST_MESSAGE(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_NETWORK_TEST_MESSAGE");
    return handOverToHub();
}

int ON_IPC_SYSTEM_TO_NETWORK_SOMETHING(void*, int, void*, int)
{
    // Only the log line depends on the count; the hand-over below has to happen on every poll,
    // since a poll is a request whose answer can carry a command.
    if (am::service::countPoll(g_uPollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_NETWORK_SOMETHING");
    }
    return handOverToHub();
}

int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    // The first function copies the settings into the engine, or returns -1 and leaves the
    // engine's copy as it was. The second marks the shared memory ready, both in the engine and in
    // the flag checkCommand reads, and then reports the hub's announcement together with the
    // callback for a lost hub.
    return handOverToHub(am::service::serveSharedMemoryAnnouncement(data, length, [] {
        stAllSettingValue_t settings{};
        if (!getSharedSetting(&settings)) {
            LOG_ERROR_RUN("Failed getSharedSetting");
            return -1;
        }
        ClNetworkCommandInterface::getInstance()->setSharedSettings(settings);
        return 0;
    }, [] {
        ClNetworkCommandInterface::getInstance()->setReadySharedMemory(true);
        lanward::s_bReadySharedMemory.store(true);
        am::request_life::hubAnnounced(lostHub);
    }));
}

int ON_IPC_SYSTEM_NETWORK_STOP_TCP_SERVER(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_IPC_SYSTEM_NETWORK_STOP_TCP_SERVER");
    // The stop request is passed to the engine as a fake standby; no server is touched from this
    // handler.
    ClNetworkCommandInterface::getInstance()->notifyFakeStandby();
    return handOverToHub();
}

// Defines the handler of a message that answers a command. WORD is the member holding the result:
// for "zoom" the body needs "zoom": "success" or "zoom": "error". Whatever the parser makes of the
// body, the hand-over follows, so a malformed answer does not keep a held command back.
#define LANWARD_ANSWER(NAME, WORD)                                             \
    int ON_##NAME(void* data, int, void*, int)                                 \
    {                                                                          \
        LOG_DEBUG("Called ON_" #NAME);                                         \
        lanward::parseIPCCommand(static_cast<const char*>(data), WORD);        \
        return handOverToHub();                                                \
    }

// Like LANWARD_ANSWER, for news the hub sends by itself: the member WORD is an object with a
// "status", and TYPE tells the engine which kind of news it is.
#define LANWARD_NOTIFY(NAME, WORD, TYPE)                                       \
    int ON_##NAME(void* data, int, void*, int)                                 \
    {                                                                          \
        LOG_DEBUG("Called ON_" #NAME);                                         \
        lanward::parseIPCNotify(static_cast<const char*>(data), WORD, TYPE);   \
        return handOverToHub();                                                \
    }

// For messages whose content is logged and goes no further: the engine gets no result from them,
// but the hand-over still takes place.
#define LANWARD_LOG_ONLY(NAME)                                                 \
    int ON_##NAME(void* data, int, void*, int)                                 \
    {                                                                          \
        LOG_DEBUG("Called ON_" #NAME);                                         \
        LOG_DEBUG("%s", am::service::requestText(data).c_str());               \
        return handOverToHub();                                                \
    }

// The word is the hub's name for the member and cannot be derived from the message name:
// IPC_NETWORK_APATURE_SET is answered under "brightness", IPC_NETWORK_MOVIEQUALITY_SET under
// "recording quality". A wrong word makes the parser drop the answer as an unknown command. A new
// message needs a line here, a row in kMsgmap and a higher count in the assertion below it.
LANWARD_ANSWER(IPC_NETWORK_RECORDING_ACTION, "record")
LANWARD_ANSWER(IPC_NETWORK_CAPTURE_ACTION, "still capture")
LANWARD_ANSWER(IPC_NETWORK_FREEZE_ACTION, "freeze")
LANWARD_ANSWER(IPC_NETWORK_ROTATION_ACTION, "rotation")
LANWARD_ANSWER(IPC_NETWORK_ZOOM_ACTION, "zoom")
LANWARD_ANSWER(IPC_NETWORK_FOCUS_ACTION, "focus")
LANWARD_ANSWER(IPC_NETWORK_LIGHTINGSWITCH_ACTION, "light switch")
LANWARD_ANSWER(IPC_NETWORK_ANTIREFLECTION_ACTION, "antireflection")
LANWARD_ANSWER(IPC_NETWORK_APATURE_SET, "brightness")
LANWARD_ANSWER(IPC_NETWORK_POWER_ACTION, "power")
LANWARD_ANSWER(IPC_NETWORK_SWITCHINPUT_SET, "switch input")
LANWARD_ANSWER(IPC_NETWORK_AUTO_LOCK_ACTION, "auto lock state")
LANWARD_LOG_ONLY(IPC_NETWORK_PLAYMEDIA_SET)
LANWARD_LOG_ONLY(IPC_NETWORK_PLAYPARAM_SET)
LANWARD_LOG_ONLY(IPC_NETWORK_REPEATMODE_SET)
LANWARD_LOG_ONLY(IPC_NETWORK_PLAY_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_PAUSE_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_FASTFORWARD_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_REWIND_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_PLAYPOINT_SET)
LANWARD_LOG_ONLY(IPC_NETWORK_STOP_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_FINISH_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_EXIT_ACTION)
LANWARD_LOG_ONLY(IPC_NETWORK_VOLUME_SET)
LANWARD_LOG_ONLY(IPC_NETWORK_DELETE_ACTION)
LANWARD_ANSWER(IPC_NETWORK_RESOLUTION_SET, "resolution")
LANWARD_ANSWER(IPC_NETWORK_ASPECTRATIO_SET, "aspect ratio")
LANWARD_ANSWER(IPC_NETWORK_FLICKERMODE_SET, "flicker mode")
LANWARD_ANSWER(IPC_NETWORK_NDFILTER_SET, "nd filter")
LANWARD_ANSWER(IPC_NETWORK_USBMODE_SET, "usb mode")
LANWARD_ANSWER(IPC_NETWORK_AUDIOSWITCHING_SET, "audio switching")
LANWARD_ANSWER(IPC_NETWORK_AUDIOVOLUME_SET, "audio volume")
LANWARD_ANSWER(IPC_NETWORK_OPERATIONVOLUME_SET, "sound volume")
LANWARD_ANSWER(IPC_NETWORK_MOVIEQUALITY_SET, "recording quality")
LANWARD_ANSWER(IPC_NETWORK_VIDEOCOMPRESSION_SET, "compression method")
LANWARD_ANSWER(IPC_NETWORK_RECORDINGMODE_SET, "recording mode")
LANWARD_ANSWER(IPC_NETWORK_TIMELAPSETIME_SET, "timelapse time")
LANWARD_ANSWER(IPC_NETWORK_POWERSAVING_SET, "power saving mode")
LANWARD_ANSWER(IPC_NETWORK_FACTORYVALUE_SET, "factory value")
LANWARD_ANSWER(IPC_NETWORK_SDFORMAT_ACTION, "sd format")
LANWARD_ANSWER(IPC_NETWORK_USBFORMAT_ACTION, "usb format")
LANWARD_ANSWER(IPC_NETWORK_TIMESETTING_SET, "datetime")
LANWARD_ANSWER(IPC_NETWORK_ROTATIONANGLE_SET, "rotation angle")
LANWARD_ANSWER(IPC_NETWORK_LCDFREEZE_SET, "image at freeze")
LANWARD_ANSWER(IPC_NETWORK_DIGITALZOOM_SET, "digital zoom")
LANWARD_ANSWER(IPC_NETWORK_WB_SET, "white balance")
LANWARD_ANSWER(IPC_NETWORK_IMAGEMODE_SET, "image mode")
LANWARD_ANSWER(IPC_NETWORK_IMAGEMASK_STATE_SET, "image mask state")
LANWARD_ANSWER(IPC_NETWORK_IMAGEMASK_SET, "image mask")
LANWARD_ANSWER(IPC_NETWORK_CONTOURCORRECT_SET, "contour correction")
LANWARD_ANSWER(IPC_NETWORK_CONTRAST_SET, "contrast")
LANWARD_ANSWER(IPC_NETWORK_REBOOT_ACTION, "reboot")
LANWARD_ANSWER(IPC_NETWORK_AUTO_POWER_ON_SET, "auto power on")
LANWARD_ANSWER(IPC_NETWORK_SHUTTERLIMIT_SET, "shutter limit")
LANWARD_ANSWER(IPC_NETWORK_SETTING_MENU_BUTTON_SET, "setting menu button")
LANWARD_ANSWER(IPC_NETWORK_AUTO_LOCK_SET, "auto lock")
LANWARD_ANSWER(IPC_NETWORK_WOL_SET, "wol setting")
LANWARD_NOTIFY(IPC_SYSTEM_NETWORK_RESOLUTION_NOTIFY, "resolution", ZUVO_MSG_RESOLUTION)
LANWARD_NOTIFY(IPC_SYSTEM_NETWORK_CAPTURE_NOTIFY, "still capture", ZUVO_MSG_CAPTURE)
LANWARD_NOTIFY(IPC_SYSTEM_NETWORK_RECORD_NOTIFY, "record", ZUVO_MSG_RECORD)
LANWARD_NOTIFY(IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY, "switch input", ZUVO_MSG_SWITCH_INPUT)

#define LANWARD_ROW(NAME) {NAME, ON_##NAME}

}  // namespace

// Pairs each message number with its ON_ handler. The 65 rows are 44 answers, 13 log-only
// messages, 4 notifications and the 4 handlers written out by hand. A handler defined above but
// left out here is not reached through the map.
const stMSGHANDLER_t lanward::kMsgmap[] = {
    LANWARD_ROW(IPC_NETWORK_TEST_MESSAGE),
    LANWARD_ROW(IPC_SYSTEM_TO_NETWORK_SOMETHING),
    LANWARD_ROW(IPC_SYSTEM_SHARED_MEMORY),
    LANWARD_ROW(IPC_NETWORK_RECORDING_ACTION),
    LANWARD_ROW(IPC_NETWORK_CAPTURE_ACTION),
    LANWARD_ROW(IPC_NETWORK_FREEZE_ACTION),
    LANWARD_ROW(IPC_NETWORK_ROTATION_ACTION),
    LANWARD_ROW(IPC_NETWORK_ZOOM_ACTION),
    LANWARD_ROW(IPC_NETWORK_FOCUS_ACTION),
    LANWARD_ROW(IPC_NETWORK_LIGHTINGSWITCH_ACTION),
    LANWARD_ROW(IPC_NETWORK_ANTIREFLECTION_ACTION),
    LANWARD_ROW(IPC_NETWORK_APATURE_SET),
    LANWARD_ROW(IPC_NETWORK_POWER_ACTION),
    LANWARD_ROW(IPC_NETWORK_SWITCHINPUT_SET),
    LANWARD_ROW(IPC_NETWORK_AUTO_LOCK_ACTION),
    LANWARD_ROW(IPC_NETWORK_PLAYMEDIA_SET),
    LANWARD_ROW(IPC_NETWORK_PLAYPARAM_SET),
    LANWARD_ROW(IPC_NETWORK_REPEATMODE_SET),
    LANWARD_ROW(IPC_NETWORK_PLAY_ACTION),
    LANWARD_ROW(IPC_NETWORK_PAUSE_ACTION),
    LANWARD_ROW(IPC_NETWORK_FASTFORWARD_ACTION),
    LANWARD_ROW(IPC_NETWORK_REWIND_ACTION),
    LANWARD_ROW(IPC_NETWORK_PLAYPOINT_SET),
    LANWARD_ROW(IPC_NETWORK_STOP_ACTION),
    LANWARD_ROW(IPC_NETWORK_FINISH_ACTION),
    LANWARD_ROW(IPC_NETWORK_EXIT_ACTION),
    LANWARD_ROW(IPC_NETWORK_VOLUME_SET),
    LANWARD_ROW(IPC_NETWORK_DELETE_ACTION),
    LANWARD_ROW(IPC_NETWORK_RESOLUTION_SET),
    LANWARD_ROW(IPC_NETWORK_ASPECTRATIO_SET),
    LANWARD_ROW(IPC_NETWORK_FLICKERMODE_SET),
    LANWARD_ROW(IPC_NETWORK_NDFILTER_SET),
    LANWARD_ROW(IPC_NETWORK_USBMODE_SET),
    LANWARD_ROW(IPC_NETWORK_AUDIOSWITCHING_SET),
    LANWARD_ROW(IPC_NETWORK_AUDIOVOLUME_SET),
    LANWARD_ROW(IPC_NETWORK_OPERATIONVOLUME_SET),
    LANWARD_ROW(IPC_NETWORK_MOVIEQUALITY_SET),
    LANWARD_ROW(IPC_NETWORK_VIDEOCOMPRESSION_SET),
    LANWARD_ROW(IPC_NETWORK_RECORDINGMODE_SET),
    LANWARD_ROW(IPC_NETWORK_TIMELAPSETIME_SET),
    LANWARD_ROW(IPC_NETWORK_POWERSAVING_SET),
    LANWARD_ROW(IPC_NETWORK_FACTORYVALUE_SET),
    LANWARD_ROW(IPC_NETWORK_SDFORMAT_ACTION),
    LANWARD_ROW(IPC_NETWORK_USBFORMAT_ACTION),
    LANWARD_ROW(IPC_NETWORK_TIMESETTING_SET),
    LANWARD_ROW(IPC_NETWORK_ROTATIONANGLE_SET),
    LANWARD_ROW(IPC_NETWORK_LCDFREEZE_SET),
    LANWARD_ROW(IPC_NETWORK_DIGITALZOOM_SET),
    LANWARD_ROW(IPC_NETWORK_WB_SET),
    LANWARD_ROW(IPC_NETWORK_IMAGEMODE_SET),
    LANWARD_ROW(IPC_NETWORK_IMAGEMASK_STATE_SET),
    LANWARD_ROW(IPC_NETWORK_IMAGEMASK_SET),
    LANWARD_ROW(IPC_NETWORK_CONTOURCORRECT_SET),
    LANWARD_ROW(IPC_NETWORK_CONTRAST_SET),
    LANWARD_ROW(IPC_NETWORK_REBOOT_ACTION),
    LANWARD_ROW(IPC_NETWORK_AUTO_POWER_ON_SET),
    LANWARD_ROW(IPC_NETWORK_SHUTTERLIMIT_SET),
    LANWARD_ROW(IPC_NETWORK_SETTING_MENU_BUTTON_SET),
    LANWARD_ROW(IPC_NETWORK_AUTO_LOCK_SET),
    LANWARD_ROW(IPC_NETWORK_WOL_SET),
    LANWARD_ROW(IPC_SYSTEM_NETWORK_RESOLUTION_NOTIFY),
    LANWARD_ROW(IPC_SYSTEM_NETWORK_CAPTURE_NOTIFY),
    LANWARD_ROW(IPC_SYSTEM_NETWORK_RECORD_NOTIFY),
    LANWARD_ROW(IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY),
    LANWARD_ROW(IPC_SYSTEM_NETWORK_STOP_TCP_SERVER),
};
const std::size_t lanward::kMsgmapCount = sizeof(lanward::kMsgmap) / sizeof(lanward::kMsgmap[0]);
// Stops the build when a row is added or lost without the number being changed along with it.
static_assert(sizeof(lanward::kMsgmap) / sizeof(lanward::kMsgmap[0]) == 65, "the map holds 65 handlers");

lanward::lanward() : AbstService(4) {}

int lanward::initialize(zmqpp::endpoint_t endpoint)
{
    // The hooks for lost links and for stopping are set before the base class gets the endpoint,
    // so they are in place when the service begins its work.
    am::request_life::watchHubLinks(*this, lostHub);
    // Three steps for the stop: answer what the engine holds, report whether no LAN answers are on
    // their way any more, and give up what is still held. The middle one is negated because
    // answersOnTheirWay() tells the opposite.
    am::request_life::setStop({[] { return ClNetworkCommandInterface::getInstance()->answerHeldAtStop(); },
                               [] { return !am::lan::answersOnTheirWay(); },
                               [] { ClNetworkCommandInterface::getInstance()->giveUpHeldAtStop(); }});
    // What lanward sends without a start deadline of its own (the remote's keys) is started within
    // half the answer time of its hand-over, or answered as not carried out.
    setStartLimit(ClNetworkCommandInterface::getInstance()->answerTimeoutMs() / 2);
    return AbstService::initialize(endpoint, "lanward");
}

int lanward::onIdle()
{
    // Commands that can no longer be served are expired by the engine before the request-life
    // rules do their own idle work.
    ClNetworkCommandInterface::getInstance()->expireUnservable();
    am::request_life::idle();
    return 0;
}



int lanward::sendCommand(int id, const std::string& body)
{
    // A refusal is returned as it is and nothing is queued; otherwise the result is that of
    // pushMessage. The check also bounds the body by IPC_DATA_SIZE before its size is narrowed to
    // int.
    const int refused = checkCommand(id, body);
    return refused != 0 ? refused : pushMessage(id, body.data(), static_cast<int>(body.size()));
}

// Tells whether a command may go to the hub now: 0, or the LAN error to answer with. It queues and
// changes nothing, so checkForHub can use it on its own. The first test that fails decides the
// error.
int lanward::checkCommand(int id, const std::string& body)
{
    if (!s_bReadySharedMemory.load()) {
        LOG_WARN_RUN("system not ready: %s", body.c_str());
        return am::lan::LAN_ERROR_BUSY;
    }
    // Read anew for each command, because the tests below depend on the device's present state and
    // not on the copy the engine got at the announcement.
    stAllSettingValue_t settings{};
    if (!getSharedSetting(&settings)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        return am::lan::LAN_ERROR_BUSY;
    }
    // Mass storage mode holds back every command, whatever its id; the two tests after it concern
    // particular ids.
    if (settings.iMassStorageState == 1) {
        LOG_ERROR_RUN("MassStorageMode Now!");
        return am::lan::LAN_ERROR_BUSY;
    }
    // Resolution and aspect ratio are refused while iCameraOutputState is 0, the state the log
    // line calls camera output. Other values let them through.
    if ((id == IPC_NETWORK_RESOLUTION_SET || id == IPC_NETWORK_ASPECTRATIO_SET) && settings.iCameraOutputState == 0) {
        LOG_ERROR_RUN("Camera output now");
        return am::lan::LAN_ERROR_BUSY;
    }
    // The opposite case: antireflection passes only with iSwitchInputState at 0.
    if (id == IPC_NETWORK_ANTIREFLECTION_ACTION && settings.iSwitchInputState != 0) {
        LOG_ERROR_RUN("It\u2019s only to change on Camera output");
        return am::lan::LAN_ERROR_BUSY;
    }
    // A body of exactly IPC_DATA_SIZE bytes still passes. The error is an invalid parameter and
    // not busy, since sending the same body later would not make it shorter.
    if (body.size() > static_cast<std::size_t>(IPC_DATA_SIZE)) {
        LOG_ERROR_RUN("Command too long for a message: %d bytes", static_cast<int>(body.size()));
        return am::lan::LAN_ERROR_INVALID_PARAMETER;
    }
    return 0;
}

int sendToHub(int id, const std::string& body)
{
    // The cast is not checked at run time: it holds as long as the service that withService hands
    // over is a lanward.
    return am::service::withService(
        [&](AbstService& service) { return static_cast<lanward&>(service).sendCommand(id, body); },
        am::lan::LAN_ERROR_BUSY);
}

// The test of sendToHub without the sending. The state may change between the two calls, so a 0
// from here is no promise, and sendCommand checks again.
int checkForHub(int id, const std::string& body)
{
    return am::service::withService(
        [&](AbstService& service) { return static_cast<lanward&>(service).checkCommand(id, body); },
        am::lan::LAN_ERROR_BUSY);
}

bool waitsForHub(int id, const std::string& body)
{
    // Id and body together are what the queue is asked about, so both must be the ones given to
    // sendToHub.
    return am::request_life::onOutgoingQueue(id, body);
}

// Takes the hub's answer to a command through its checks: readable JSON, from system to network, a
// known result word. An answer failing one of them is logged and dropped, and the engine is not
// told of it.
void lanward::parseIPCCommand(const char* data, const char* word)
{
    LOG_DEBUG("%s", data == nullptr ? "" : am::service::requestText(data).c_str());
    const Json body = parseBody(data);
    if (body.is_discarded() || !isFromSystem(body, "No Network IPC Command!!!")) {
        return;
    }
    const Json& result = am::json::member(body, word);
    if (!result.is_string()) {
        LOG_ERROR_RUN("Unknown Command");
        return;
    }
    // A reference into body, which therefore has to outlive it; the type test above is what makes
    // get_ref valid.
    const std::string& value = result.get_ref<const std::string&>();
    if (value != "success" && value != "error") {
        LOG_ERROR_RUN("Unknown result value");
        return;
    }
    // The engine gets the whole body, not just the result: {"dest": "network", "src": "system",
    // "zoom": "success"} arrives complete, with true beside it.
    ClNetworkCommandInterface::getInstance()->recvIPCCommand(body, value == "success");
}

// The counterpart of parseIPCCommand for notifications, with the outcome one level deeper and in
// other words: "ok" and "ng" in place of "success" and "error".
void lanward::parseIPCNotify(const char* data, const char* word, _eZuvoMsgApi_s type)
{
    LOG_DEBUG("%s", data == nullptr ? "" : am::service::requestText(data).c_str());
    const Json body = parseBody(data);
    if (body.is_discarded() || !isFromSystem(body, "No NETWORK IPC Command!!!")) {
        return;
    }
    const Json& inner = am::json::member(body, word);
    if (!inner.is_object()) {
        LOG_ERROR_RUN("Unknown Command");
        return;
    }
    const Json& status = am::json::member(inner, "status");
    if (!status.is_string()) {
        LOG_ERROR_RUN("Status object not found: ");
        return;
    }
    const std::string& value = status.get_ref<const std::string&>();
    if (value != "ok" && value != "ng") {
        LOG_ERROR_RUN("Unknown status value: %s", value.c_str());
        return;
    }
    // For the word "record", {"dest": "network", "src": "system", "record": {"status": "ng"}}
    // reaches the engine with false. A failed operation is thus still reported; only malformed
    // messages are dropped.
    ClNetworkCommandInterface::getInstance()->recvIPCNotifyCommand(body, type, value == "ok");
}

}  // namespace apps_service
