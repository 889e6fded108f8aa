// Serial service object: the hub link on its reply socket, the message map and the answer handlers.
#include "portward.h"

#include "ClCommandParser.h"
#include "am_json.h"
#include "am_log.h"
#include "requestLife.h"
#include "serviceShell.h"

#include <cstring>
#include <string>
#include <utility>

namespace apps_service {

namespace {

// The answers to the service's own requests: id, handler name, the request's key.
#define PORTWARD_REPLIES(X)                                                     \
    X(IPC_SERIAL_RECORDING_ACTION, "record")                                    \
    X(IPC_SERIAL_CAPTURE_ACTION, "still capture")                               \
    X(IPC_SERIAL_FREEZE_ACTION, "freeze")                                       \
    X(IPC_SERIAL_ROTATION_ACTION, "rotation")                                   \
    X(IPC_SERIAL_ZOOM_ACTION, "zoom")                                           \
    X(IPC_SERIAL_FOCUS_ACTION, "focus")                                         \
    X(IPC_SERIAL_LIGHTINGSWITCH_ACTION, "light switch")                         \
    X(IPC_SERIAL_ANTIREFLECTION_ACTION, "antireflection")                       \
    X(IPC_SERIAL_APATURE_SET, "brightness")                                     \
    X(IPC_SERIAL_POWER_ACTION, "power")                                         \
    X(IPC_SERIAL_SWITCHINPUT_SET, "switch input")                               \
    X(IPC_SERIAL_AUTO_LOCK_ACTION, "auto lock state")                           \
    X(IPC_SERIAL_RESOLUTION_SET, "resolution")                                  \
    X(IPC_SERIAL_ASPECTRATIO_SET, "aspect ratio")                               \
    X(IPC_SERIAL_FLICKERMODE_SET, "flicker mode")                               \
    X(IPC_SERIAL_USBMODE_SET, "usb mode")                                       \
    X(IPC_SERIAL_AUDIOSWITCHING_SET, "audio switching")                         \
    X(IPC_SERIAL_AUDIOVOLUME_SET, "audio volume")                               \
    X(IPC_SERIAL_OPERATIONVOLUME_SET, "sound volume")                           \
    X(IPC_SERIAL_MOVIEQUALITY_SET, "recording quality")                         \
    X(IPC_SERIAL_VIDEOCOMPRESSION_SET, "compression method")                    \
    X(IPC_SERIAL_RECORDINGMODE_SET, "recording mode")                           \
    X(IPC_SERIAL_TIMELAPSETIME_SET, "timelapse time")                           \
    X(IPC_SERIAL_BACKLIGHTSETTING_SET, "backlight off time")                    \
    X(IPC_SERIAL_POWERSAVING_SET, "power saving mode")                          \
    X(IPC_SERIAL_LANGUAGE_SET, "language settings")                             \
    X(IPC_SERIAL_FACTORYVALUE_SET, "factory value")                             \
    X(IPC_SERIAL_SDFORMAT_ACTION, "sd format")                                  \
    X(IPC_SERIAL_USBFORMAT_ACTION, "usb format")                                \
    X(IPC_SERIAL_TIMESETTING_SET, "datetime")                                   \
    X(IPC_SERIAL_ROTATIONANGLE_SET, "rotation angle")                           \
    X(IPC_SERIAL_LCDFREEZE_SET, "image at freeze")                              \
    X(IPC_SERIAL_DIGITALZOOM_SET, "digital zoom")                               \
    X(IPC_SERIAL_WB_SET, "white balance")                                       \
    X(IPC_SERIAL_IMAGEMODE_SET, "image mode")                                   \
    X(IPC_SERIAL_IMAGEMASK_STATE_SET, "image mask state")                       \
    X(IPC_SERIAL_IMAGEMASK_SET, "image mask")                                   \
    X(IPC_SERIAL_CONTOURCORRECT_SET, "contour correction")                      \
    X(IPC_SERIAL_CONTRAST_SET, "contrast")                                      \
    X(IPC_SERIAL_FACTORYINITIALIZE_SET, "initialize")                           \
    X(IPC_SERIAL_DEVICEID_SET, "deviceid")                                      \
    X(IPC_SERIAL_DESTINATION_SET, "destination")                                \
    X(IPC_SERIAL_SERIAL_SET, "serial")                                          \
    X(IPC_SERIAL_MACADDRESS_SET, "macaddress")                                  \
    X(IPC_SERIAL_CREATEDAY_SET, "createday")                                    \
    X(IPC_SERIAL_BACKFOCUS_SET, "back focus")                                   \
    X(IPC_SERIAL_NDFILTER_SET, "nd filter")                                     \
    X(IPC_SERIAL_REBOOT_ACTION, "reboot")                                       \
    X(IPC_SERIAL_AE_SET, "ae")                                                  \
    X(IPC_SERIAL_AUTO_POWER_ON_SET, "auto power on")                            \
    X(IPC_SERIAL_SHUTTERLIMIT_SET, "shutter limit")                             \
    X(IPC_SERIAL_SETTING_MENU_BUTTON_SET, "setting menu button")                \
    X(IPC_SERIAL_AUTO_LOCK_SET, "auto lock")                                    \
    X(IPC_SERIAL_WOL_SET, "wol setting")                                        \
    X(IPC_SERIAL_ISO_GAIN_SET, "iso gain")                                      \
    X(IPC_SERIAL_SHUTTER_SET, "shutter")                                        \
    X(IPC_SERIAL_EV_COMPENSATION_SET, "ev compensation")                        \
    X(IPC_SERIAL_FOCUS_ADJUSTMENT, "focus for adjustment")                      \
    X(IPC_SERIAL_EEPROM_SET, "eeprom")                                          \
    X(IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION, "special audio setting")

// The state's verdicts: id, key, group, item, the request they answer.
#define PORTWARD_NOTIFIES(X)                                                                     \
    X(IPC_SYSTEM_SERIAL_RESOLUTION_NOTIFY, "resolution", "MNS", "RES", IPC_SERIAL_RESOLUTION_SET) \
    X(IPC_SYSTEM_SERIAL_CAPTURE_NOTIFY, "still capture", "BTN", "STL", IPC_SERIAL_CAPTURE_ACTION) \
    X(IPC_SYSTEM_SERIAL_RECORD_NOTIFY, "record", "BTN", "REC", IPC_SERIAL_RECORDING_ACTION)       \
    X(IPC_SYSTEM_SERIAL_SWITCH_INPUT_NOTIFY, "switch input", "BTN", "SIN", IPC_SERIAL_SWITCHINPUT_SET) \
    X(IPC_SYSTEM_SERIAL_ASPECT_NOTIFY, "aspect ratio", "MNS", "OIA", IPC_SERIAL_ASPECTRATIO_SET)

// Makes one handler per list entry, with the signature that the message map needs. The id's
// spelling is pasted into the function name and the log text, so an entry must use the id's name
// and not its number. The message is itself an answer, hence no reply to it.
#define PORTWARD_REPLY_HANDLER(NAME, KEY)                                  \
    int ON_##NAME(void* data, int, void*, int)                             \
    {                                                                      \
        LOG_DEBUG("Called " "ON_" #NAME);                                  \
        portward::parseIPCCommand(static_cast<const char*>(data), KEY);    \
        return IPC_RESULT_NO_REPLY;                                        \
    }
// An entry added to either list gets its handler here and its row in kMsgmap from the same text.
// The row count asserted at the end of the file must be changed with it, or the build stops.
PORTWARD_REPLIES(PORTWARD_REPLY_HANDLER)

#define PORTWARD_NOTIFY_HANDLER(NAME, KEY, GROUP, ITEM, API)                                  \
    int ON_##NAME(void* data, int, void*, int)                                                \
    {                                                                                         \
        LOG_DEBUG("Called " "ON_" #NAME);                                                     \
        ClCommand command;                                                                    \
        command.m_baGroup = GROUP;                                                            \
        command.m_baItem = ITEM;                                                              \
        portward::parseIPCNotify(static_cast<const char*>(data), KEY, API, command);          \
        return IPC_RESULT_NO_REPLY;                                                           \
    }
PORTWARD_NOTIFIES(PORTWARD_NOTIFY_HANDLER)

// The body of a message as the service base hands it, parsed; null data reads as the error "null input".
bool parseBody(const char* data, am::json::Json* body)
{
    LOG_DEBUG("%s", data == nullptr ? "" : am::service::requestText(data).c_str());
    // The error starts out filled so that null data takes the same logged exit as a parse failure.
    // It is emptied before parsing, because any text left in it counts as a failure below.
    std::string error = "null input";
    if (data != nullptr) {
        error.clear();
        *body = am::json::parse(am::service::requestText(data), &error);
    }
    if (!error.empty()) {
        LOG_ERROR_RUN("error message: %s", error.c_str());
        return false;
    }
    return true;
}

// "dest" "serial" and "src" "system"; the first failure is logged.
bool checkEnvelope(const am::json::Json& body)
{
    const am::json::Json& dest = am::json::member(body, "dest");
    const am::json::Json& src = am::json::member(body, "src");
    const char* failure = nullptr;
    // The order of the chain matters: each value is read as a string only after its type has been
    // checked, and only the first mismatch is reported. A body with "dest" "serial" and "src"
    // "hub" ends with "No system IPC Command!!!".
    if (!dest.is_string()) {
        failure = "dest is not string type!!!";
    } else if (dest.get<std::string>() != "serial") {
        failure = "No Serial IPC Command!!!";
    } else if (!src.is_string()) {
        failure = "src is not string type!!!";
    } else if (src.get<std::string>() != "system") {
        failure = "No system IPC Command!!!";
    }
    if (failure != nullptr) {
        LOG_ERROR_RUN("%s", failure);
        return false;
    }
    return true;
}

// Steps common to answers: the port and id into the parser.
void handAnswer(const am::json::Json& body, ClCommand& command)
{
    // Without a parser the answer is dropped after the log, since there is nobody left to match it
    // with a request.
    ClCommandParser* parser = ClCommandParser::getInstance();
    if (parser == nullptr) {
        LOG_ERROR_RUN("Parser is null");
        return;
    }
    const am::json::Json& port = am::json::member(body, "port");
    if (!port.is_string()) {
        // An answer without a usable port still reaches the parser, with -2 in place of the id,
        // and "id" is not looked at. The outcome already stored in the command goes along.
        parser->recvIPCCommand(-2, &command, QStringLiteral("serial"));
        return;
    }
    // The port must be in the command before the parser is called, as the parser receives the
    // command by pointer and nothing is added afterwards.
    command.m_strPort = QString::fromStdString(port.get<std::string>());
    const am::json::Json& id = am::json::member(body, "id");
    // With a port but no numeric "id" the parser gets -1, so it can tell this case from the
    // missing port, which is -2.
    parser->recvIPCCommand(id.is_number() ? am::json::intValue(id) : -1, &command, QStringLiteral("serial"));
}

// The request in flight's hub is lost: the parser asks the rules of a request's life.
void lostHub(const char* reason, bool linkEnded, am::request_life::HolderGone holderGone)
{
    // holderGone is moved on to the parser, so it must not be used here afterwards. When there is
    // no parser, the loss is ignored and the callback is never called from here.
    if (ClCommandParser* parser = ClCommandParser::getInstance()) {
        parser->hubLost(reason, linkEnded, std::move(holderGone));
    }
}

// The format must contain exactly one %s, for the detail text. Callers check first that info is an
// object; a detail that is missing or not a string logs nothing.
void logDetail(const am::json::Json& info, const char* format)
{
    const am::json::Json& detail = am::json::member(info, "detail");
    if (detail.is_string()) {
        LOG_ERROR_RUN(format, detail.get<std::string>().c_str());
    }
}

}  // namespace

// Last settings block that was read successfully; refreshSettings replaces it as a whole.
stAllSettingValue_t portward::s_stSettings{};
std::atomic<int32_t> portward::s_iPollCount{0};



portward::portward() : AbstService(4) {}

int portward::initialize(zmqpp::endpoint_t endpoint)
{
    // The hooks look the parser up at each call and do not keep a pointer, so they do nothing when
    // there is no parser. They are all registered before the base class is initialised, so that
    // they are in place for whatever that call starts.
    setHandOverHook([](int id, const std::string& text) {
        if (ClCommandParser* parser = ClCommandParser::getInstance()) {
            parser->handedOver(id, text);
        }
    });
    // The same lostHub is passed again when the hub announces itself, so a loss noticed either way
    // ends in the parser's hubLost.
    am::request_life::watchHubLinks(*this, lostHub);
    // The three callbacks tell the stop whether the parser still holds an answer, whether the
    // replies handed to the serial writer are out, and how to give up what is held. The second
    // depends on portward_main, which reports every frame once when the parser emits it and once
    // after the writer's slot has run. Without a parser nothing counts as held.
    am::request_life::setStop({[] {
                                   ClCommandParser* parser = ClCommandParser::getInstance();
                                   return parser != nullptr && parser->answerHeldAtStop();
                               },
                               [] { return am::request_life::repliesUnwritten() <= 0; },
                               [] {
                                   if (ClCommandParser* parser = ClCommandParser::getInstance()) {
                                       parser->giveUpHeldAtStop();
                                   }
                               }});
    return AbstService::initialize(endpoint, "portward");
}

int portward::onIdle()
{
    // Requests that can no longer be served are answered first, and then the shared request
    // bookkeeping gets its turn. That second step runs even when there is no parser.
    if (ClCommandParser* parser = ClCommandParser::getInstance()) {
        parser->expireUnservable();
    }
    am::request_life::idle();
    return 0;
}

void portward::sendCommand(int id, const char* command)
{
    LOG_DEBUG("id: %d, Command: %s", id, command);
    // The length leaves out the final zero, and command must be a non-null, zero-terminated text.
    // The deadline is taken now, when the request is queued, and not when a later poll carries it
    // out.
    pushRequest(id, command, static_cast<int>(std::strlen(command)), ClCommandParser::startDeadline());
}

const char* portward::resultCode(int value)
{
    // Hub codes are negative: -4 gives "ERR4", while 0, 4 or -6 go to the default branch. The
    // results are string literals, so a caller may keep the pointer.
    switch (value) {
    case -1:
        return "ERR1";
    case -2:
        return "ERR2";
    case -3:
        return "ERR3";
    case -4:
        return "ERR4";
    case -5:
        return "ERR5";
    default:
        LOG_ERROR_RUN("Unknown result value: %d", value);
        return "ERR3";
    }
}

// Mapped to the bare number 200 and not to a named id. It only leaves a log line; the payload is
// ignored.
int portward::ON_IPC_SERIAL_TEST_MESSAGE(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_IPC_SERIAL_MESSAGE");
    return IPC_RESULT_NO_REPLY;
}

int portward::ON_IPC_SYSTEM_TO_SERIAL_SOMETHING(void*, int, void*, int)
{
    // countPoll decides which polls are logged, so that a steadily repeated message need not fill
    // the log. Nothing is read from the poll itself.
    if (am::service::countPoll(s_iPollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_SERIAL_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

int portward::refreshSettings()
{
    // The block is read into a local copy first, so a failed read leaves the previous settings
    // untouched.
    stAllSettingValue_t settings{};
    if (!getSharedSetting(&settings)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        return -1;
    }
    s_stSettings = settings;
    ClCommandParser* parser = ClCommandParser::getInstance();
    if (parser == nullptr) {
        LOG_ERROR_RUN("Parser is null");
        // The read itself worked and the copy is kept, so a missing parser is logged but does not
        // count as a failure.
        return 0;
    }
    parser->setSharedSettings(s_stSettings);
    return 0;
}

int portward::ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    // The shell gets the read and the follow-up as separate callbacks. refreshSettings reports an
    // unreadable block with -1, and 0 stands for a block that was read, whether or not a parser
    // took it.
    return am::service::serveSharedMemoryAnnouncement(data, length, refreshSettings, [] {
        // Without a parser nothing was handed over, and nothing is made ready.
        if (ClCommandParser* parser = ClCommandParser::getInstance()) {
            parser->setReadySharedMemory(true);
        }
        // This runs with or without a parser, because the hub's announcement matters to the
        // request bookkeeping too; lostHub does its own check for the parser.
        am::request_life::hubAnnounced(lostHub);
    });
}

void portward::parseIPCCommand(const char* data, const char* key)
{
    am::json::Json body;
    // A body that cannot be parsed or has the wrong envelope ends here, and so does a missing key
    // below. The parser hears nothing of such a message, so the request it was meant for stays
    // open as far as this function is concerned.
    if (!parseBody(data, &body) || !checkEnvelope(body)) {
        return;
    }
    const am::json::Json& value = am::json::member(body, key);
    if (!value.is_string()) {
        LOG_ERROR_RUN("%s", "Unknown Command");
        return;
    }
    ClCommand command;
    // The reference points into body, which must therefore outlive its last use; no copy is made.
    const std::string& word = value.get_ref<const std::string&>();
    if (word == "success") {
        command.m_bSuccess = true;
    } else {
        // Every word other than "success" is a failure. An unknown one is logged and then treated
        // exactly like "error".
        if (word != "error") {
            LOG_ERROR_RUN("ireguler response of version value: %s", word.c_str());
        }
        command.m_bSuccess = false;
        const am::json::Json& info = am::json::member(body, "info");
        // Without an "info" object no error code is set here, and the command keeps the one it was
        // created with.
        if (info.is_object()) {
            const am::json::Json& code = am::json::member(info, "value");
            if (code.is_number()) {
                logDetail(info, "Err detail: %s");
                // Example: "zoom" "error" with "info" holding "value" -2 gives m_bSuccess false
                // and the code "ERR2".
                command.m_baErrorCode = resultCode(am::json::intValue(code));
            } else {
                // An info object without a numeric "value" still yields a code, the general
                // "ERR3", so that the reply does not go out without one.
                command.m_baErrorCode = "ERR3";
                logDetail(info, "error detail: %s");
            }
        }
    }
    handAnswer(body, command);
}

namespace {

// The two queries: `count` numbers of a four-element array become the reply's values.
void parseQuery(const char* data, const char* key, int count)
{
    am::json::Json body;
    if (!parseBody(data, &body) || !checkEnvelope(body)) {
        return;
    }
    const am::json::Json& value = am::json::member(body, key);
    ClCommand command;
    // The array must have exactly four elements, even though fewer are used. An array of another
    // size falls through to the last branch and is dropped as unknown.
    if (value.is_array() && value.size() == 4) {
        command.m_bSuccess = true;
        // There are three slots, so count must not exceed 3; the callers pass 2 and 3. With count
        // 2, [12, 34, 0, 0] sets the first parameter to "12" and the second to "34", and the rest
        // is ignored.
        QByteArray* values[] = {&command.m_baParam1, &command.m_baParam2, &command.m_baParam3};
        for (int i = 0; i < count; ++i) {
            *values[i] = QByteArray::number(am::json::intValue(value[static_cast<std::size_t>(i)]));
        }
    } else if (value.is_string()) {
        const std::string& word = value.get_ref<const std::string&>();
        // A bare "success" without numbers is accepted too; the parameters are then left as they
        // were created.
        if (word == "success") {
            command.m_bSuccess = true;
        } else {
            if (word != "error") {
                LOG_ERROR_RUN("ireguler response of version value: %s", word.c_str());
            }
            const am::json::Json& info = am::json::member(body, "info");
            if (info.is_object()) {
                // Unlike parseIPCCommand, a failed query does not look at a numeric "value": any
                // info object gives "ERR3".
                command.m_baErrorCode = "ERR3";
                logDetail(info, "error detail: %s");
            }
        }
    } else {
        LOG_ERROR_RUN("%s", "Unknown Command");
        return;
    }
    handAnswer(body, command);
}

}  // namespace

int portward::ON_IPC_SERIAL_BACKFOCUS_GET(void* data, int, void*, int)
{
    LOG_DEBUG("Called ON_IPC_SERIAL_BACKFOCUS_GET");
    // The key is the one that the answer to IPC_SERIAL_BACKFOCUS_SET uses. The message id alone
    // decides whether numbers or a plain outcome are expected.
    parseQuery(static_cast<const char*>(data), "back focus", 2);
    return IPC_RESULT_NO_REPLY;
}

int portward::ON_IPC_SERIAL_FOCUS_GET(void* data, int, void*, int)
{
    LOG_DEBUG("Called ON_IPC_SERIAL_FOCUS_GET");
    // Takes one number more than the back focus query. The key "focus" also belongs to
    // IPC_SERIAL_FOCUS_ACTION, whose answer goes through parseIPCCommand.
    parseQuery(static_cast<const char*>(data), "focus", 3);
    return IPC_RESULT_NO_REPLY;
}

void portward::parseIPCNotify(const char* data, const char* key, eZuvoMsgApi_t api, ClCommand command)
{
    // command comes by value with group and item already filled in by the generated handler; only
    // the outcome is added here. For example, "resolution" holding "status" "ng" and "result" -1
    // becomes a failed MNS RES command with "ERR1".
    am::json::Json body;
    if (!parseBody(data, &body) || !checkEnvelope(body)) {
        return;
    }
    const am::json::Json& verdict = am::json::member(body, key);
    // A verdict is an object under the key, where an answer to a request is a plain word. The two
    // forms are not interchangeable: a word here is dropped as unknown.
    if (!verdict.is_object()) {
        LOG_ERROR_RUN("%s", "Unknown Command");
        return;
    }
    const am::json::Json& status = am::json::member(verdict, "status");
    if (!status.is_string()) {
        LOG_ERROR_RUN("Status object not found: ");
        return;
    }
    const std::string& word = status.get_ref<const std::string&>();
    if (word == "ok") {
        command.m_bSuccess = true;
    } else if (word == "ng") {
        command.m_bSuccess = false;
        const am::json::Json& result = am::json::member(verdict, "result");
        // A refusal without a numeric "result" is still passed on, only without a code set here.
        if (result.is_number()) {
            command.m_baErrorCode = resultCode(am::json::intValue(result));
        }
    } else {
        // An unknown status is dropped, whereas parseIPCCommand turns an unknown word into a
        // failure. The parser is not called for it.
        LOG_ERROR_RUN("Unknown status value: %s", word.c_str());
        return;
    }
    ClCommandParser* parser = ClCommandParser::getInstance();
    if (parser == nullptr) {
        LOG_ERROR_RUN("Parser is null");
        return;
    }
    // Neither port nor id is read from a verdict, so api, the request named in the list entry, is
    // what the parser has to match it by.
    parser->recvIPCNotifyCommand(api, command);
}

// The trailing comma belongs to the row, which lets the lists expand one after the other inside
// the table's braces.
#define PORTWARD_REPLY_ROW(NAME, KEY) {NAME, ON_##NAME},
// All five arguments must be accepted because the list passes them, though a row needs only the id
// and the handler.
#define PORTWARD_NOTIFY_ROW(NAME, KEY, GROUP, ITEM, API) {NAME, ON_##NAME},

// The handlers written out by hand come first, then the rows generated from the two lists. The
// generated functions are local to this file, so the table has to be defined here.
const stMSGHANDLER_t portward::kMsgmap[] = {
    {200, portward::ON_IPC_SERIAL_TEST_MESSAGE},
    {IPC_SYSTEM_TO_SERIAL_SOMETHING, portward::ON_IPC_SYSTEM_TO_SERIAL_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, portward::ON_IPC_SYSTEM_SHARED_MEMORY},
    {IPC_SERIAL_BACKFOCUS_GET, portward::ON_IPC_SERIAL_BACKFOCUS_GET},
    {IPC_SERIAL_FOCUS_GET, portward::ON_IPC_SERIAL_FOCUS_GET},
    PORTWARD_NOTIFIES(PORTWARD_NOTIFY_ROW)
    PORTWARD_REPLIES(PORTWARD_REPLY_ROW)
};
// The header declares the array without a size, so other files cannot work out its length and need
// this constant.
const std::size_t portward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);
// 5 rows by hand, 5 verdicts and 60 answers make 70. The check catches an entry that is lost or
// added in a list without anyone noticing.
static_assert(sizeof(portward::kMsgmap) / sizeof(portward::kMsgmap[0]) == 70, "the map has 70 rows");

}  // namespace apps_service
