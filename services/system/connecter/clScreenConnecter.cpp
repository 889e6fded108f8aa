// The hub's connecter to the screen service: its endpoint, its message map, the user-activity hook and the
// handlers of every menu action, each the one skeleton with its row of screenHandler.cpp.
#include "clScreenConnecter.h"

#include "AbstState.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "connecterInstance.h"
#include "connecterParts.h"
#include "requestWords.h"
#include "screenHandler.h"
#include "screenMessageIds.h"
#include "screenReaders.h"
#include "startupSteps.h"
#include "streamReaders.h"
#include "zuvocamlink.h"

using namespace screen_ids;

namespace {

using namespace connecter_parts;
using namespace connecter_reader;
using namespace request_words;
using namespace screen_reader;
using screen_handler::kLoggedFailure;
using screen_handler::stSCREEN_TRAITS_t;

// Turns messages from the screen service into library calls, state-machine requests and replies.
// The map leads an id to its static handler, which passes its own id, a reader and an act to the
// shared skeleton. The reader takes a value out of the JSON body and the act applies it, so the
// device is touched only with a value that was read. Plain settings find their act in one of two
// tables keyed by id; handlers with more steps write theirs in place. An id must therefore agree
// across the map, the traits and, for plain settings, the table.
clScreenConnecter* s_pInstance = nullptr;
// Goes together with s_pInstance into connecter_instance::obtain. Other code here reaches the
// pointer through getInstance and not directly, so that the lock is not bypassed.
std::mutex s_mtxInstance;

// Gives the traits row of an id as a reference, with an empty row standing in when the id has
// none. Callers can thus read a field such as member without testing for null first.
const stSCREEN_TRAITS_t& traitsOf(int id)
{
    // Static, because a reference to it is returned and must stay valid after the function ends.
    // It is built once, on the first call.
    static const stSCREEN_TRAITS_t kNone = {0, "", "", nullptr, false, screen_handler::eREFUSAL::Logged,
                                            screen_handler::eSUCCESS::NonNegative, nullptr, nullptr};
    // The namespace must be written out: inside this file the bare name means the function being
    // defined here, not the lookup that returns a pointer.
    const stSCREEN_TRAITS_t* traits = screen_handler::traitsOf(id);
    return traits != nullptr ? *traits : kNone;
}

// Adds the traits row to a handler's own arguments and enters the shared skeleton. It is a
// template so that the type the reader yields can differ from handler to handler, for instance an
// int, a string or a struct, as long as the act accepts it.
template <typename Reader, typename Act>
int run(int id, const void* message, int length, const stLOG_SITE_t& site, Reader reader, Act act)
{
    // The message and its length pass through untouched; no check is made at this level.
    return screen_handler::run(traitsOf(id), message, length, site, reader, act);
}

// Logs an error under the site of the handler that called, not under this helper. Acts are lambdas
// and helpers are shared, so without the site passed in, the log would not show which message
// failed.
void logAt(const stLOG_SITE_t& site, const std::string& text)
{
    // The text goes in as an argument of "%s". Used as the format itself, a percent sign in it
    // would be taken for a conversion and read arguments that are not there.
    logError(site.function, site.file, site.line, "%s", text.c_str());
}

// The operation of a message in a table of {id, operation}; null for an id it does not hold.
template <typename Row, std::size_t N>
auto operationOf(const Row (&rows)[N], int id) -> decltype(rows[0].operation)
{
    // The first matching row wins, so a second row with the same id would have no effect. The
    // table must be a real array, since its length N is deduced from the type and a pointer would
    // not match.
    for (const auto& row : rows) {
        if (row.id == id) {
            return row.operation;
        }
    }
    // The two setting helpers call the result without testing it, so an id given to them must have
    // a row in the table they search.
    return nullptr;
}

// --- The settings that take one number ---

using NumberOperation = int (*)(ClZuvoFunctionExecution&, int);
// Pairs a message id with the library call for it. The operation is a plain function pointer,
// which a lambda converts to only when it captures nothing; that is why the library object comes
// in as a parameter.
struct stNUMBER_SETTING_t {
    int id;
    NumberOperation operation;
};
// The call is pasted behind "fe." and sees the lambda's parameter by name, so a row must write
// exactly "value". For example, AM_NUMBER_SETTER(IPC_SCREEN_WB_SET, setWhiteBalanceMode(value))
// becomes the id and a lambda that returns fe.setWhiteBalanceMode(value).
#define AM_NUMBER_SETTER(id, call) {id, [](ClZuvoFunctionExecution& fe, int value) { return fe.call; }}
// Holds the messages whose whole effect is one library call with an int. How the int is read is
// not decided here: brightness, autofocus and the two switch actions use these rows with readers
// of their own. Aspect ratio is absent because its act also sends a message afterwards. The
// operation volume passes a fixed true as second argument.
const stNUMBER_SETTING_t kNumberSettings[] = {
    AM_NUMBER_SETTER(IPC_SCREEN_FLICKERMODE_SET, setFlickerMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_USBMODE_SET, setUSBMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_AUDIOSWITCHING_SET, setAudioSwitching(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_AUDIOVOLUME_SET, setAudioVolume(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_OPERATIONVOLUME_SET, setOpeVolume(value, true)),
    AM_NUMBER_SETTER(IPC_SCREEN_MOVIEQUALITY_SET, setRecordingQuality(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_VIDEOCOMPRESSION_SET, setVideoCompressionMethod(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_RECORDINGMODE_SET, setRecordMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_TIMELAPSETIME_SET, setTimeLapse(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_BACKLIGHTSETTING_SET, setBacklightOffSetting(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_POWERSAVING_SET, setPowerSavingMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_LANGUAGE_SET, setLanguage(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_ROTATIONANGLE_SET, setRotationAngle(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_FREEZE_SET, setLcdFreeze(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_DIGITALZOOM_SET, setDigitalZoomMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_WB_SET, setWhiteBalanceMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_IMAGEMODE_SET, setImageMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_CONTOURCORRECT_SET, setContourCorrect(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_CONTRAST_SET, setContrast(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_SWITCHINPUT_SET, setSwitchInput(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_AFMODE_SET, setAutoFocusMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_HDCP_SET, setHDCP(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_AUTO_POWER_ON_SET, setAutoPowerOn(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_SHUTTER_LIMIT, setShutterLimit(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_SAVE_DESTINATION, setSaveDestination(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_REPEATMODE_SET, setRepeatMode(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_PLAYPOINT_SET, setPlayPoint(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_LIGHTINGSWITCH_ACTION, actLightingSwitch(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_ANTIREFLECTION_ACTION, actAntireflection(value)),
    AM_NUMBER_SETTER(IPC_SCREEN_BRIGHTNESS_SET, setBrightness(value)),
};
#undef AM_NUMBER_SETTER

// The number of the row's member to its operation.
template <typename Reader>
int numberSetting(int id, const void* message, int length, const stLOG_SITE_t& site, Reader reader)
{
    // Looked up before the skeleton starts, by the same id that selects the traits row.
    const NumberOperation operation = operationOf(kNumberSettings, id);
    // The pointer is captured by value. library() is called inside the act, so it is not asked for
    // until there is a value to apply.
    return run(id, message, length, site, reader, [operation](int value) { return operation(library(), value); });
}

// The usual form of the overload above: the value is a plain number stored under the member named
// in the traits row. Handlers whose number sits deeper, or may be a word, call the other overload
// with their own reader.
int numberSetting(int id, const void* message, int length, const stLOG_SITE_t& site)
{
    // The member name comes from the same row the skeleton works with, so the name is kept in one
    // place and is not repeated in the handlers.
    const char* member = traitsOf(id).member;
    return numberSetting(id, message, length, site, [member](const Json& body) { return readNumber(body, member); });
}

// --- The settings and notices that take one word ---

using WordOperation = int (*)(ClZuvoFunctionExecution&, const std::string&);
// The counterpart of stNUMBER_SETTING_t for text. The word is passed by const reference and
// belongs to the caller, so it is valid during the call.
struct stWORD_SETTING_t {
    int id;
    WordOperation operation;
};
// Works like the number macro, but the parameter a row may use is called "word". A row may also
// leave it out: AM_WORD_SETTER(IPC_SCREEN_PLAY_ACTION, actPlay()) ignores the text, although the
// reader still looks for a word under the member.
#define AM_WORD_SETTER(id, call) {id, [](ClZuvoFunctionExecution& fe, const std::string& word) { return fe.call; }}
// The library receives the word as it was read; no list of permitted words is kept here. Stop,
// play, pause and the thumbnail notice do not pass it on, because the arrival of the message is
// all they need.
const stWORD_SETTING_t kWordSettings[] = {
    AM_WORD_SETTER(IPC_SCREEN_RESOLUTION_SET, setResolution(word)),
    {IPC_SCREEN_ND_FILTER,
     [](ClZuvoFunctionExecution& fe, const std::string& word) {
         // setNdFilter wants an array of four words besides the text, so this row cannot use the
         // macro. The array starts at zero, lives for this one call and is dropped with whatever
         // it holds then.
         unsigned int words[4] = {0, 0, 0, 0};
         return fe.setNdFilter(word, words);
     }},
    AM_WORD_SETTER(IPC_SCREEN_STOP_ACTION, actStop()),
    AM_WORD_SETTER(IPC_SCREEN_PLAY_ACTION, actPlay()),
    AM_WORD_SETTER(IPC_SCREEN_PAUSE_ACTION, actPause()),
    AM_WORD_SETTER(IPC_SCREEN_VOLUME_SET, setVideoPlaybackVolumeSetting(word)),
    AM_WORD_SETTER(IPC_SCREEN_AUTO_LOCK, setAutoLock(word)),
    AM_WORD_SETTER(IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY, actAutoLock(word)),
    AM_WORD_SETTER(IPC_SCREEN_WOL_SETTING, setWol(word)),
    AM_WORD_SETTER(IPC_SCREEN_MENU_DISPLAY_NOTIFY, setMenuDisplayState(word)),
    AM_WORD_SETTER(IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY, setHighlightState(word)),
    AM_WORD_SETTER(IPC_SCREEN_MASK_STATE_NOTIFY, setMaskState(word)),
    AM_WORD_SETTER(IPC_SCREEN_SCROLL_STATE_NOTIFY, setScrollState(word)),
    AM_WORD_SETTER(IPC_SCREEN_MICROSCOPE_STATE_NOTIFY, setMicroscopeState(word)),
    AM_WORD_SETTER(IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY, setKitchenTimerState(word)),
    AM_WORD_SETTER(IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY, setThumbnailDeviceNotify()),
    AM_WORD_SETTER(IPC_SCREEN_SELECTED_PEN_SET, setSelectedPen(word)),
    AM_WORD_SETTER(IPC_SCREEN_PEN1_COLOR_SET, setPen1Color(word)),
    AM_WORD_SETTER(IPC_SCREEN_PEN2_COLOR_SET, setPen2Color(word)),
    AM_WORD_SETTER(IPC_SCREEN_PEN1_THICKNESS_SET, setPen1Thickness(word)),
    AM_WORD_SETTER(IPC_SCREEN_PEN2_THICKNESS_SET, setPen2Thickness(word)),
    AM_WORD_SETTER(IPC_SCREEN_SIZE_OF_ERASER_SET, setSizeOfEraser(word)),
    AM_WORD_SETTER(IPC_SCREEN_RECORDING_ACTION, actRecording(word)),
    AM_WORD_SETTER(IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY, setTabletAvailability(word)),
    AM_WORD_SETTER(IPC_SCREEN_DESTINATION_NOTIFY, setDestinationNotify(word)),
};
#undef AM_WORD_SETTER

// Does for text what numberSetting does for numbers. It has no overload with a free reader: the
// messages whose word needs special reading call run themselves.
int wordSetting(int id, const void* message, int length, const stLOG_SITE_t& site)
{
    // As with numbers, the id must have a row in kWordSettings, because the act calls the pointer
    // without testing it.
    const WordOperation operation = operationOf(kWordSettings, id);
    const char* member = traitsOf(id).member;
    return run(
        id, message, length, site, [member](const Json& body) { return readWord(body, member); },
        [operation](const std::string& word) { return operation(library(), word); });
}

// A number or the word "action" (a toggle or a step) to the row's operation.
int numberOrAction(int id, const void* message, int length, const stLOG_SITE_t& site)
{
    // Replaces only the reader. The operation still comes from kNumberSettings, so an id used here
    // needs a row there, and the word "action" reaches that operation as the int the reader makes
    // of it.
    const char* member = traitsOf(id).member;
    return numberSetting(id, message, length, site,
                         [member](const Json& body) { return readNumberOrWord(body, member, "action"); });
}

// A member that must be one word; the act then takes no argument.
template <typename Act>
int exactWord(int id, const char* word, const void* message, int length, const stLOG_SITE_t& site, Act act)
{
    // The reader's bool carries no information for the act and is dropped. Capturing act by
    // reference is enough because run hands back the result before this function returns, so act
    // is still alive when it is called. The word is captured as a pointer, which suits the string
    // literals passed in.
    const char* member = traitsOf(id).member;
    return run(
        id, message, length, site, [member, word](const Json& body) { return readExactWord(body, member, word); },
        [&act](bool) { return act(); });
}

// The handlers use this one way to ask the state machine for work instead of doing it themselves.
// The third argument is fixed here, so callers choose just the request bits and the word that goes
// with them.
void raiseRequest(uint32_t bits, int word)
{
    ClStateMachine::setRequest(bits, word, 1);
}

// The message to the screen service; "Failed sender" when it cannot be queued.
int sendOwn(const stLOG_SITE_t& site, bool made, stIPCHEADER_t& record)
{
    // Handlers are static and have no object, so the connection for the reply is fetched again
    // through getInstance.
    clScreenConnecter* screen = clScreenConnecter::getInstance();
    // The order of the tests matters: a record that was not made is not sent, and the pointer is
    // tested before sender is called on it. The three failures share one log text.
    if (!made || screen == nullptr || screen->sender(&record) < 0) {
        logAt(site, "Failed sender");
        return kLoggedFailure;
    }
    return 0;
}

}  // namespace

// Pairs each id with its handler. A handler does not look at the id that led to it but uses its
// own constant to choose traits and operation. A row that crossed two names would therefore
// compile and then read one message by the rules of the other, so id and handler must carry the
// same name.
const stMSGHANDLER_t clScreenConnecter::s_msgMap[] = {
    {IPC_FROM_SCREEN_MESSAGE_TEST, ON_FROM_SCREEN_MESSAGE_TEST},
    {IPC_SCREEN_RESOLUTION_SET, ON_IPC_SCREEN_RESOLUTION_SET},
    {IPC_SCREEN_ASPECTRATIO_SET, ON_IPC_SCREEN_ASPECTRATIO_SET},
    {IPC_SCREEN_FLICKERMODE_SET, ON_IPC_SCREEN_FLICKERMODE_SET},
    {IPC_SCREEN_USBMODE_SET, ON_IPC_SCREEN_USBMODE_SET},
    {IPC_SCREEN_AUDIOSWITCHING_SET, ON_IPC_SCREEN_AUDIOSWITCHING_SET},
    {IPC_SCREEN_AUDIOVOLUME_SET, ON_IPC_SCREEN_AUDIOVOLUME_SET},
    {IPC_SCREEN_OPERATIONVOLUME_SET, ON_IPC_SCREEN_OPERATIONVOLUME_SET},
    {IPC_SCREEN_MOVIEQUALITY_SET, ON_IPC_SCREEN_MOVIEQUALITY_SET},
    {IPC_SCREEN_VIDEOCOMPRESSION_SET, ON_IPC_SCREEN_VIDEOCOMPRESSION_SET},
    {IPC_SCREEN_RECORDINGMODE_SET, ON_IPC_SCREEN_RECORDINGMODE_SET},
    {IPC_SCREEN_TIMELAPSETIME_SET, ON_IPC_SCREEN_TIMELAPSETIME_SET},
    {IPC_SCREEN_BACKLIGHTSETTING_SET, ON_IPC_SCREEN_BACKLIGHTSETTING_SET},
    {IPC_SCREEN_POWERSAVING_SET, ON_IPC_SCREEN_POWERSAVING_SET},
    {IPC_SCREEN_LANGUAGE_SET, ON_IPC_SCREEN_LANGUAGE_SET},
    {IPC_SCREEN_FACTORYVALUE_SET, ON_IPC_SCREEN_FACTORYVALUE_SET},
    {IPC_SCREEN_SDFORMAT_ACTION, ON_IPC_SCREEN_SDFORMAT_ACTION},
    {IPC_SCREEN_USBFORMAT_ACTION, ON_IPC_SCREEN_USBFORMAT_ACTION},
    {IPC_SCREEN_TIMESETTING_SET, ON_IPC_SCREEN_TIMESETTING_SET},
    {IPC_SCREEN_ROTATIONANGLE_SET, ON_IPC_SCREEN_ROTATIONANGLE_SET},
    {IPC_SCREEN_FREEZE_SET, ON_IPC_SCREEN_FREEZE_SET},
    {IPC_SCREEN_FOCUS_SET, ON_IPC_SCREEN_FOCUS_SET},
    {IPC_SCREEN_DIGITALZOOM_SET, ON_IPC_SCREEN_DIGITALZOOM_SET},
    {IPC_SCREEN_WB_SET, ON_IPC_SCREEN_WB_SET},
    {IPC_SCREEN_IMAGEMODE_SET, ON_IPC_SCREEN_IMAGEMODE_SET},
    {IPC_SCREEN_IMAGEMASK_SET, ON_IPC_SCREEN_IMAGEMASK_SET},
    {IPC_SCREEN_CONTOURCORRECT_SET, ON_IPC_SCREEN_CONTOURCORRECT_SET},
    {IPC_SCREEN_CONTRAST_SET, ON_IPC_SCREEN_CONTRAST_SET},
    {IPC_SCREEN_NETWORK_SET, ON_IPC_SCREEN_NETWORK_SET},
    {IPC_SCREEN_DNS_SET, ON_IPC_SCREEN_DNS_SET},
    {IPC_SCREEN_CAPTURE_ACTION, ON_IPC_SCREEN_CAPTURE_ACTION},
    {IPC_SCREEN_LIGHTINGSWITCH_ACTION, ON_IPC_SCREEN_LIGHTINGSWITCH_ACTION},
    {IPC_SCREEN_ANTIREFLECTION_ACTION, ON_IPC_SCREEN_ANTIREFLECTION_ACTION},
    {IPC_SCREEN_BRIGHTNESS_SET, ON_IPC_SCREEN_BRIGHTNESS_SET},
    {IPC_SCREEN_SWITCHINPUT_SET, ON_IPC_SCREEN_SWITCHINPUT_SET},
    {IPC_SCREEN_PLAYPARAM_SET, ON_IPC_SCREEN_PLAYPARAM_SET},
    {IPC_SCREEN_AFMODE_SET, ON_IPC_SCREEN_AFMODE_SET},
    {IPC_SCREEN_HDCP_SET, ON_IPC_SCREEN_HDCP_SET},
    {IPC_SCREEN_AUTO_POWER_ON_SET, ON_IPC_SCREEN_AUTO_POWER_ON_SET},
    {IPC_SCREEN_SHUTTER_LIMIT, ON_IPC_SCREEN_SHUTTER_LIMIT},
    {IPC_SCREEN_ND_FILTER, ON_IPC_SCREEN_ND_FILTER},
    {IPC_SCREEN_SAVE_DESTINATION, ON_IPC_SCREEN_SAVE_DESTINATION},
    {IPC_SCREEN_STOP_ACTION, ON_IPC_SCREEN_STOP_ACTION},
    {IPC_SCREEN_PLAY_ACTION, ON_IPC_SCREEN_PLAY_ACTION},
    {IPC_SCREEN_PAUSE_ACTION, ON_IPC_SCREEN_PAUSE_ACTION},
    {IPC_SCREEN_REPEATMODE_SET, ON_IPC_SCREEN_REPEATMODE_SET},
    {IPC_SCREEN_VOLUME_SET, ON_IPC_SCREEN_VOLUME_SET},
    {IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY,
     ON_IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY},
    {IPC_SCREEN_PLAYPOINT_SET, ON_IPC_SCREEN_PLAYPOINT_SET},
    {IPC_SCREEN_HIDE_SPLASH_SET, ON_IPC_SCREEN_HIDE_SPLASH_SET},
    {IPC_SCREEN_AUTO_LOCK, ON_IPC_SCREEN_AUTO_LOCK},
    {IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY, ON_IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY},
    {IPC_SCREEN_WOL_SETTING, ON_IPC_SCREEN_WOL_SETTING},
    {IPC_SCREEN_MENU_DISPLAY_NOTIFY, ON_IPC_SCREEN_MENU_DISPLAY_NOTIFY},
    {IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY, ON_IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY},
    {IPC_SCREEN_MASK_STATE_NOTIFY, ON_IPC_SCREEN_MASK_STATE_NOTIFY},
    {IPC_SCREEN_SCROLL_STATE_NOTIFY, ON_IPC_SCREEN_SCROLL_STATE_NOTIFY},
    {IPC_SCREEN_MICROSCOPE_STATE_NOTIFY, ON_IPC_SCREEN_MICROSCOPE_STATE_NOTIFY},
    {IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY, ON_IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY},
    {IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY, ON_IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY},
    {IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY, ON_IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY},
    {IPC_SCREEN_START_COMPARE_PICTURE_SET, ON_IPC_SCREEN_START_COMPARE_PICTURE_SET},
    {IPC_SCREEN_SELECTED_PEN_SET, ON_IPC_SCREEN_SELECTED_PEN_SET},
    {IPC_SCREEN_PEN1_COLOR_SET, ON_IPC_SCREEN_PEN1_COLOR_SET},
    {IPC_SCREEN_PEN2_COLOR_SET, ON_IPC_SCREEN_PEN2_COLOR_SET},
    {IPC_SCREEN_PEN1_THICKNESS_SET, ON_IPC_SCREEN_PEN1_THICKNESS_SET},
    {IPC_SCREEN_PEN2_THICKNESS_SET, ON_IPC_SCREEN_PEN2_THICKNESS_SET},
    {IPC_SCREEN_SIZE_OF_ERASER_SET, ON_IPC_SCREEN_SIZE_OF_ERASER_SET},
    {IPC_SCREEN_RECORDING_ACTION, ON_IPC_SCREEN_RECORDING_ACTION},
    {IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY, ON_IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY},
    {IPC_SCREEN_ZOOM_ACTION, ON_IPC_SCREEN_ZOOM_ACTION},
    {IPC_SCREEN_DESTINATION_NOTIFY, ON_IPC_SCREEN_DESTINATION_NOTIFY},
    {IPC_SCREEN_FREEZE_ACTION, ON_IPC_SCREEN_FREEZE_ACTION},
    {IPC_SCREEN_ROTATION_ACTION, ON_IPC_SCREEN_ROTATION_ACTION},
    {IPC_SCREEN_NOISE_REDUCTION_SET, ON_IPC_SCREEN_NOISE_REDUCTION_SET},
};
// Dividing the size of the whole array by that of one row gives the number of rows: three rows of
// 16 bytes would give 48 / 16 = 3. This works here because the full array is visible above, and it
// follows when a row is added.
const size_t clScreenConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

// Hands the shared pointer and its lock to the common helper, along with the text for a failed
// registration. The result can be null, which sendOwn tests for before it sends.
clScreenConnecter* clScreenConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clScreenConnecter class");
}

// Extends the base class's start by the receive hook. The hook is set before the base is
// initialised, so a message that arrives as soon as the connection stands is already counted as
// activity.
int clScreenConnecter::initialize(zmqpp::endpoint_t endpoint)
{
    // Every message of the screen service is user activity: the auto power-off starts again.
    setRecvHook([](stIPCHEADER_t*) { connecter_parts::deviceInUse(); });
    // The base's result is returned unchanged, so a failed start stays visible to the caller.
    return clSvcConnection::initialize(endpoint);
}

// Writes the head of a handler; the body follows the macro. SCREEN_HANDLER(IPC_SCREEN_ZOOM_ACTION)
// gives ON_IPC_SCREEN_ZOOM_ACTION with the parameters message and length. The response pointer and
// its length stay unnamed, so a body cannot use them and no unused-parameter warning arises.
#define SCREEN_HANDLER(name) int clScreenConnecter::ON_##name(void* message, int length, void*, int)
// Uses one name both for the handler and for the id it passes on, so the two cannot drift apart.
// The id needs a row in kNumberSettings.
#define NUMBER_SETTING(name) \
    SCREEN_HANDLER(name) { return numberSetting(name, message, length, CONNECTER_SITE); }
// The same for text, where the id needs a row in kWordSettings.
#define WORD_SETTING(name) \
    SCREEN_HANDLER(name) { return wordSetting(name, message, length, CONNECTER_SITE); }

// Written without the macro because it touches none of its parameters. The message is not parsed,
// so any content is answered with 0.
int clScreenConnecter::ON_FROM_SCREEN_MESSAGE_TEST(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_FROM_SCREEN_MESSAGE_TEST");
    return 0;
}

// --- Settings of one number ---
NUMBER_SETTING(IPC_SCREEN_FLICKERMODE_SET)
NUMBER_SETTING(IPC_SCREEN_USBMODE_SET)
NUMBER_SETTING(IPC_SCREEN_AUDIOSWITCHING_SET)
NUMBER_SETTING(IPC_SCREEN_AUDIOVOLUME_SET)
NUMBER_SETTING(IPC_SCREEN_OPERATIONVOLUME_SET)
NUMBER_SETTING(IPC_SCREEN_MOVIEQUALITY_SET)
NUMBER_SETTING(IPC_SCREEN_VIDEOCOMPRESSION_SET)
NUMBER_SETTING(IPC_SCREEN_RECORDINGMODE_SET)
NUMBER_SETTING(IPC_SCREEN_TIMELAPSETIME_SET)
NUMBER_SETTING(IPC_SCREEN_BACKLIGHTSETTING_SET)
NUMBER_SETTING(IPC_SCREEN_POWERSAVING_SET)
NUMBER_SETTING(IPC_SCREEN_LANGUAGE_SET)
NUMBER_SETTING(IPC_SCREEN_ROTATIONANGLE_SET)
NUMBER_SETTING(IPC_SCREEN_FREEZE_SET)
NUMBER_SETTING(IPC_SCREEN_DIGITALZOOM_SET)
NUMBER_SETTING(IPC_SCREEN_WB_SET)
NUMBER_SETTING(IPC_SCREEN_IMAGEMODE_SET)
NUMBER_SETTING(IPC_SCREEN_CONTOURCORRECT_SET)
NUMBER_SETTING(IPC_SCREEN_CONTRAST_SET)
NUMBER_SETTING(IPC_SCREEN_SWITCHINPUT_SET)
NUMBER_SETTING(IPC_SCREEN_HDCP_SET)
NUMBER_SETTING(IPC_SCREEN_AUTO_POWER_ON_SET)
NUMBER_SETTING(IPC_SCREEN_SHUTTER_LIMIT)
NUMBER_SETTING(IPC_SCREEN_SAVE_DESTINATION)
NUMBER_SETTING(IPC_SCREEN_REPEATMODE_SET)
NUMBER_SETTING(IPC_SCREEN_PLAYPOINT_SET)

// "autofocus mode" inside "focus".
SCREEN_HANDLER(IPC_SCREEN_AFMODE_SET)
{
    // Only the reader differs from a plain number setting, because the value is nested one level
    // deeper. The operation is still the row in kNumberSettings.
    return numberSetting(IPC_SCREEN_AFMODE_SET, message, length, CONNECTER_SITE, readAutoFocusMode);
}

// Registered; no part of the system sends them. A number under "brightness" changes nothing.
SCREEN_HANDLER(IPC_SCREEN_NETWORK_SET)
{
    // The message goes through the same reading steps as the others. Just the act is empty: it
    // drops the number and reports 0.
    return run(IPC_SCREEN_NETWORK_SET, message, length, CONNECTER_SITE,
               [](const Json& body) { return readNumber(body, "brightness"); }, [](int) { return 0; });
}

SCREEN_HANDLER(IPC_SCREEN_DNS_SET)
{
    // Handled exactly like the network message above, under its own id and traits row.
    return run(IPC_SCREEN_DNS_SET, message, length, CONNECTER_SITE,
               [](const Json& body) { return readNumber(body, "brightness"); }, [](int) { return 0; });
}

// A number, or "down" (-1), "up" (-2), "default" (7).
SCREEN_HANDLER(IPC_SCREEN_BRIGHTNESS_SET)
{
    // The reader turns the three words into ints, so one operation serves words and numbers alike:
    // "up" reaches setBrightness as -2. The lambda is needed because the reader also wants to know
    // which image control is meant, while the skeleton passes only the body.
    return numberSetting(IPC_SCREEN_BRIGHTNESS_SET, message, length, CONNECTER_SITE, [](const Json& body) {
        return stream_reader::readImageControl(stream_reader::eIMAGE_CONTROL::Brightness, body);
    });
}

// [-1, -1, -1, -1] switches the mask off; the mode text stays empty.
SCREEN_HANDLER(IPC_SCREEN_IMAGEMASK_SET)
{
    // The reader yields an array of exactly four ints, so the fixed indexes below cannot run past
    // the end.
    return run(IPC_SCREEN_IMAGEMASK_SET, message, length, CONNECTER_SITE, readImageMask,
               [](const std::array<int, 4>& mask) {
                   // The four values keep their order from the array, and the library's result is
                   // returned as it is.
                   return library().setImageMask(mask[0], mask[1], mask[2], mask[3], "");
               });
}

// --- Actions of a number or "action" ---
SCREEN_HANDLER(IPC_SCREEN_LIGHTINGSWITCH_ACTION)
{
    // A number and the word "action" end in the same library call, actLightingSwitch.
    return numberOrAction(IPC_SCREEN_LIGHTINGSWITCH_ACTION, message, length, CONNECTER_SITE);
}

SCREEN_HANDLER(IPC_SCREEN_ANTIREFLECTION_ACTION)
{
    return numberOrAction(IPC_SCREEN_ANTIREFLECTION_ACTION, message, length, CONNECTER_SITE);
}

// "still capture" a number, else "play media" "memory still": the still kept in memory is played.
SCREEN_HANDLER(IPC_SCREEN_CAPTURE_ACTION)
{
    // The reader settles which of the two forms arrived and puts both possibilities in one struct,
    // so the act has a single flag to test.
    return run(IPC_SCREEN_CAPTURE_ACTION, message, length, CONNECTER_SITE, readCapture, [](const stCAPTURE_t& capture) {
        // With the flag set, destination is not looked at and nothing is captured.
        if (capture.memoryStill) {
            // Playback is only requested here. The 0 below means that the request was raised, not
            // that the still is on the screen.
            raiseRequest(REQ_MEMORY_STILL_PLAYBACK, 0);
            return 0;
        }
        return library().actCapture(capture.destination);
    });
}

// --- Factory reset and formats ---

// A failed factory reset still asks the camera system for the reset.
SCREEN_HANDLER(IPC_SCREEN_FACTORYVALUE_SET)
{
    // The site is taken here, outside the lambda, so that errors inside the act are logged as the
    // handler's. The act can hold it by reference because it runs before the handler returns.
    const stLOG_SITE_t site = CONNECTER_SITE;
    return exactWord(IPC_SCREEN_FACTORYVALUE_SET, "action", message, length, site, [&site] {
        // One array goes to both calls below, so the reset request receives whatever the first
        // call left in it.
        unsigned int words[4] = {0, 0, 0, 0};
        // Any result from zero up counts as success and is reported as 0, so a result of 3 is also
        // answered with 0.
        if (library().setFactorySetting(words) >= 0) {
            return 0;
        }
        logAt(site, "Failed setFactorySetting");
        // The outcome of this request changes only the log. The handler reports failure either
        // way, because the factory setting itself did not succeed.
        if (ClZuvoZodo::getInstance()->setZuvoRequestSysteReset(words) < 0) {
            logAt(site, "Failed setZuvoRequestSysteReset");
        }
        return kLoggedFailure;
    });
}

// The card is formatted on the camera side once unmounted; never while a movie is recorded onto it.
SCREEN_HANDLER(IPC_SCREEN_SDFORMAT_ACTION)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    return exactWord(IPC_SCREEN_SDFORMAT_ACTION, "action", message, length, site, [&site] {
        // Tested before anything is touched. With iRecordState at 1 the card stays mounted, no
        // request is raised and no format is started.
        if (settings().iRecordState == 1) {
            logAt(site, "Recording now!");
            return kLoggedFailure;
        }
        logDebug(site.function, site.file, site.line, "IPC_VALUE_REMOVED");
        // The unmount has to come before the format: a file system that is still mounted could
        // write its cached data onto the card while it is being rebuilt.
        machine().umount_zodofs("/run/sd");
        raiseRequest(REQ_SD_FORMAT, 0);
        unsigned int words[4] = {0, 0, 0, 0};
        // The result of the format call is handed on unchanged for the skeleton to judge.
        return ClZuvoZodo::getInstance()->setFormat(1, words);
    });
}

// The result goes to the screen service as message 6 either way, the menu display cleared.
SCREEN_HANDLER(IPC_SCREEN_USBFORMAT_ACTION)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    return exactWord(IPC_SCREEN_USBFORMAT_ACTION, "action", message, length, site, [&site] {
        // The outcome is kept as a bool because it is needed twice, for the log and for the
        // content of the reply.
        const bool formatted = library().formatUSBMemory() >= 0;
        if (formatted) {
            logDebug(site.function, site.file, site.line, "Format Success");
        } else {
            logAt(site, "Failed formatUSBMemory");
        }
        // Comes after both branches and before the reply, so the menu display is already off when
        // the screen service is told the result.
        library().setMenuDisplayState("off");
        stIPCHEADER_t record;
        // The returned value tells whether the reply was queued, not whether the format worked. A
        // failed format whose reply goes out gives 0, and the failure travels inside the record.
        // The record is passed by reference, and building it is finished before sendOwn starts.
        return sendOwn(site, usbFormatResult(formatted, record), record);
    });
}

// Only the result 0 counts; message 9 then tells the screen service.
SCREEN_HANDLER(IPC_SCREEN_ASPECTRATIO_SET)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    return run(IPC_SCREEN_ASPECTRATIO_SET, message, length, site,
               [](const Json& body) { return readNumber(body, "aspect ratio"); }, [&site](int ratio) {
                   // Stricter than the factory reset, where positive results count as success. A
                   // result of 2 is returned here as 2, and no completion message is sent.
                   const int result = library().setAspectRatio(ratio);
                   if (result != 0) {
                       return result;
                   }
                   // Reached only after the new ratio is in place, so the screen service is not
                   // told of a change that failed. From here on the handler's result is that of
                   // the sending.
                   stIPCHEADER_t record;
                   return sendOwn(site, aspectRatioComplete(record), record);
               });
}

// --- Words ---
WORD_SETTING(IPC_SCREEN_RESOLUTION_SET)
WORD_SETTING(IPC_SCREEN_ND_FILTER)
WORD_SETTING(IPC_SCREEN_STOP_ACTION)
WORD_SETTING(IPC_SCREEN_PLAY_ACTION)
WORD_SETTING(IPC_SCREEN_PAUSE_ACTION)
WORD_SETTING(IPC_SCREEN_VOLUME_SET)
WORD_SETTING(IPC_SCREEN_AUTO_LOCK)
WORD_SETTING(IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_WOL_SETTING)
WORD_SETTING(IPC_SCREEN_MENU_DISPLAY_NOTIFY)
WORD_SETTING(IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_MASK_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_SCROLL_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_MICROSCOPE_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY)
WORD_SETTING(IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY)
WORD_SETTING(IPC_SCREEN_SELECTED_PEN_SET)
WORD_SETTING(IPC_SCREEN_PEN1_COLOR_SET)
WORD_SETTING(IPC_SCREEN_PEN2_COLOR_SET)
WORD_SETTING(IPC_SCREEN_PEN1_THICKNESS_SET)
WORD_SETTING(IPC_SCREEN_PEN2_THICKNESS_SET)
WORD_SETTING(IPC_SCREEN_SIZE_OF_ERASER_SET)
WORD_SETTING(IPC_SCREEN_RECORDING_ACTION)
WORD_SETTING(IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY)
WORD_SETTING(IPC_SCREEN_DESTINATION_NOTIFY)

SCREEN_HANDLER(IPC_SCREEN_FREEZE_ACTION)
{
    // The word acts as a plain confirmation; whether the freeze goes on or off is left to the
    // library, since no direction is passed.
    return exactWord(IPC_SCREEN_FREEZE_ACTION, "action", message, length, CONNECTER_SITE,
                     [] { return library().actFreezeByStateController(); });
}

SCREEN_HANDLER(IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY)
{
    // Expects "complete" where the other exact-word handlers expect "action".
    return exactWord(IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY, "complete", message, length,
                     CONNECTER_SITE, [] {
                         // As in the capture handler, the work is left to the state machine, and 0
                         // says just that the request was raised.
                         raiseRequest(REQ_MEMORY_STILL_COMPLETE, 0);
                         return 0;
                     });
}

SCREEN_HANDLER(IPC_SCREEN_NOISE_REDUCTION_SET)
{
    // The value is a boolean, which fits neither table, so reader and act are given here directly.
    return run(IPC_SCREEN_NOISE_REDUCTION_SET, message, length, CONNECTER_SITE,
               [](const Json& body) { return readBoolean(body, "noise reduction"); },
               [](bool on) { return library().setNoiseReductionMode(on); });
}

// Only six digit-checked fields reach the clock; a text too short to cut is caught.
SCREEN_HANDLER(IPC_SCREEN_TIMESETTING_SET)
{
    return run(IPC_SCREEN_TIMESETTING_SET, message, length, CONNECTER_SITE,
               [](const Json& body) { return readWord(body, "datetime"); }, [](const std::string& text) {
                   // A text of exactly kDateTimeMinimum characters passes and one character fewer
                   // throws. The check comes first, so the library is not called with a short text
                   // and the clock stays as it was.
                   if (text.size() < kDateTimeMinimum) {
                       throw std::out_of_range("datetime");
                   }
                   // A zeroed array for the library call, dropped afterwards; only the returned
                   // int is used.
                   unsigned int words[4] = {0, 0, 0, 0};
                   return library().setTimeSettingForScreen(text, words);
               });
}

// Media, file path, file number, playback type; an SD number that does not convert is caught.
SCREEN_HANDLER(IPC_SCREEN_PLAYPARAM_SET)
{
    return run(IPC_SCREEN_PLAYPARAM_SET, message, length, CONNECTER_SITE, readPlayParam,
               [](const stPLAY_PARAM_t& play) {
                   // The number is tested only when the media is "sd"; with other media it goes on
                   // unchecked. The conversion serves as a test alone, since setPlayParam gets the
                   // original text.
                   if (play.media == "sd" && !sdFileNumber(play.number)) {
                       // Thrown before setPlayParam, so a refused number leaves the play
                       // parameters as they were.
                       throw std::invalid_argument("file number");
                   }
                   return library().setPlayParam(play.media, play.path, play.number, play.type);
               });
}

// "off" ends a comparison; the two compare screens ready one.
SCREEN_HANDLER(IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    // One message drives two library calls, so it cannot be a row of the word table. In both
    // branches a negative result is logged under the name of the call that failed, and any other
    // result becomes 0.
    return run(IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY, message, length, site, readCompareNotice,
               [&site](const std::string& word) {
                   if (word == "off") {
                       if (library().setStopComparePicture() < 0) {
                           logAt(site, "Failed setStopComparePicture");
                           return kLoggedFailure;
                       }
                       return 0;
                   }
                   // The word is passed on because it tells the library which of the compare
                   // screens is meant.
                   if (library().setReadyComparePicture(word) < 0) {
                       logAt(site, "Failed setReadyComparePicture");
                       return kLoggedFailure;
                   }
                   return 0;
               });
}

// The five strings as they came; the library checks them and tells the screen service (message 27).
SCREEN_HANDLER(IPC_SCREEN_START_COMPARE_PICTURE_SET)
{
    return run(IPC_SCREEN_START_COMPARE_PICTURE_SET, message, length, CONNECTER_SITE, readCompareParam,
               [](const stCOMPARE_PARAM_t& compare) {
                   // The four paths keep the order in which the reader stored them; swapping two
                   // would exchange the pictures' places.
                   return library().setComparePictureFilePath(compare.media, compare.paths[0], compare.paths[1],
                                                              compare.paths[2], compare.paths[3]);
               });
}

// The live picture in the camera state, the still in still playback; refused in every other state.
SCREEN_HANDLER(IPC_SCREEN_ROTATION_ACTION)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    // Kept for raise at the end of the act. The row outlives the handler, so the reference stays
    // good.
    const stSCREEN_TRAITS_t& traits = traitsOf(IPC_SCREEN_ROTATION_ACTION);
    return run(IPC_SCREEN_ROTATION_ACTION, message, length, site,
               [](const Json& body) { return readNumberOrWord(body, "rotation", "action"); },
               [&site, &traits](int angle) {
                   // Read once, so that the branches below decide on the same state even if it
                   // changes meanwhile.
                   const int state = AbstState::currentStateId();
                   // Carries three outcomes: null for success, a text for a library call that
                   // failed, and an empty text for a state in which rotation is refused.
                   const char* failure = nullptr;
                   if (state == STATE_CAMERA) {
                       failure = library().setRotation(angle) < 0 ? "Failed setRotation" : nullptr;
                   } else if (state == STATE_STILL_PLAYBACK_SD || state == STATE_STILL_PLAYBACK_USB) {
                       failure = library().setRotationStill(angle) < 0 ? "Failed setRotationStill" : nullptr;
                   } else {
                       // Empty rather than null, so the refusal misses the success exit below but
                       // adds no line about a failed call.
                       failure = "";
                   }
                   if (failure == nullptr) {
                       return 0;
                   }
                   if (*failure != '\0') {
                       logAt(site, failure);
                   }
                   // The number reported is the iRotationAngleState of the settings, not the angle
                   // in the message. If 90 is refused while that field holds 0, the log reads
                   // "Invalid Parameter : 0".
                   const int code = settings().iRotationAngleState;
                   logError(site.function, site.file, site.line, "Invalid Parameter : %d", code);
                   // Both kinds of failure end here. No return follows although the act yields an
                   // int, so raise must not come back.
                   screen_handler::raise(traits, site, "Invalid Parameter : " + std::to_string(code));
               });
}

SCREEN_HANDLER(IPC_SCREEN_FOCUS_SET)
{
    // The reader returns value and action together, because the library needs both to move the
    // lens. Its result is returned unchanged.
    return run(IPC_SCREEN_FOCUS_SET, message, length, CONNECTER_SITE, stream_reader::readFocus,
               [](const stream_reader::stLENS_ACTION_t& focus) {
                   return library().actFocus(focus.value, focus.action);
               });
}

SCREEN_HANDLER(IPC_SCREEN_ZOOM_ACTION)
{
    // Built like focus, with a reader and a struct of its own.
    return run(IPC_SCREEN_ZOOM_ACTION, message, length, CONNECTER_SITE, screen_reader::readZoom,
               [](const stZOOM_t& zoom) { return library().actZoom(zoom.value, zoom.action); });
}

// The start-up picture is hidden: camera picture lines, keys in operation mode, no freeze, then the
// flag for the next tick. 150 comes once: a failed step is logged and the flag set all the same, so
// the USB output and hot-plug are not lost for good. A later 150 changes nothing.
SCREEN_HANDLER(IPC_SCREEN_HIDE_SPLASH_SET)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    // The number has to be readable under "splash", but its value is ignored: the arrival of the
    // message is the signal.
    return run(IPC_SCREEN_HIDE_SPLASH_SET, message, length, site,
               [](const Json& body) { return readNumber(body, "splash"); }, [&site](int) {
                   ClStateMachine& hub = machine();
                   // Held to the end of the act. Without it two reports arriving together could
                   // both find the flag unset and run the start steps twice.
                   std::lock_guard<std::mutex> lock(hub.m_screenReadyLock);
                   // A screen service that reports again (a new hub's announcement, or a new
                   // instance of itself) finds the start done: the picture lines and the freeze
                   // stay as the states set them.
                   if (hub.m_bScreenReady.load()) {
                       LOG_DEBUG("Start-up picture already hidden");
                       return 0;
                   }
                   // In standby the picture lines and the camera stay as the power-off left them.
                   const bool standby = hub.inStandby();
                   if (!standby) {
                       startup_steps::selectCameraPicture();
                   }
                   int result = 0;
                   // The keys are started in standby as well. The freeze is lifted only after the
                   // key scan has started and outside standby; in standby the condition stops
                   // before the library is called.
                   if (hub.startKeyscan(ClStateMachine::KEYSCAN_MODE_OPERATION) < 0) {
                       logAt(site, "Failed startKeyscan");
                       result = kLoggedFailure;
                   } else if (!standby && library().actFreezeOff() < 0) {
                       logAt(site, "Failed actFreezeOff");
                       // Notes the freeze-off as still owed. A repeated message would not do it,
                       // since the flag set below makes the next one return early.
                       startup_steps::oweCameraStep(startup_steps::eCAMERA_STEP::FreezeOff);
                       result = kLoggedFailure;
                   }
                   // Set last, so code that finds the flag true knows that the steps above have
                   // been gone through. If actFreezeOff returns -1, the step is owed, the flag
                   // becomes true and kLoggedFailure is returned; the next message then gets 0 at
                   // the top.
                   hub.m_bScreenReady = true;
                   return result;
               });
}
