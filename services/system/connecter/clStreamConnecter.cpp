// The hub's connecter to the stream service: its endpoint, its message map and its handlers.
#include "clStreamConnecter.h"

#include "ClStateMachine.h"
#include "connecterInstance.h"
#include "connecterParts.h"
#include "connecterReader.h"
#include "hubMessageIds.h"
#include "requestWords.h"
#include "streamReaders.h"

namespace {

using namespace connecter_parts;
using namespace connecter_reader;
using namespace stream_reader;
using namespace request_words;

// Turns the records of the stream service into setting changes, state machine requests and lens
// moves. obtain registers s_msgMap on a new connecter before connecting it, and recvMsgProcess
// decides which records go on to the base for dispatch. Apart from the test and the zoom, the
// handlers give handle a reader and an action, so that parsing stays separate from acting.
// s_pInstance is read and written by obtain under s_mtxInstance.
clStreamConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;

// --- 601 ---

// A stream word seen is logged (the label and the word); one of its list is stored as its code, another logged as unknown.
void storeWord(const std::optional<std::string>& word, const char* seen, const char* unknown,
               int (*codeOf)(const std::string&), int32_t& field)
{
    // A word the message does not carry changes nothing: the field keeps its value and no line is
    // logged.
    if (!word) {
        return;
    }
    LOG_DEBUG("%s%s", seen, word->c_str());
    const int code = codeOf(*word);
    // A negative code marks a word outside the list. The field then keeps its earlier code, which
    // the preparation goes on to use.
    if (code < 0) {
        LOG_ERROR_RUN("%s%s", unknown, word->c_str());
    } else {
        field = code;
    }
}

// The words the UVC preparation states read, all written before the start is asked for.
void writeStreamWords(const stUVC_STREAM_t& stream)
{
    stAllSettingValue_t& block = settings();
    storeWord(stream.format, "uvc format ", "uvc format ", uvcFormatCode, block.iUvcFormat);
    storeWord(stream.speed, "uvc USB speed ", "uvc speed ", uvcSpeedCode, block.iUvcSpeed);
    // Use case, video size and still size depend on resolution and aspect ratio together, so they
    // are worked out as a set once the resolution is stored. Without a resolution in the message
    // all four fields stay as they are.
    if (stream.resolution) {
        storeWord(stream.resolution, "uvc resolution ", "uvc resolution ", uvcResolutionCode, block.iUvcResolution);
        // From the new code, or the old one when the word was unknown.
        const stUVC_CAPTURE_t capture = uvcCapture(block.iUvcResolution, block.iAspectRatioState);
        block.iUvcUsecase = capture.usecase;
        block.iVideoCapSize = capture.videoCapSize;
        block.iUvcStillCapSize = capture.stillCapSize;
    }
    if (stream.framerate) {
        LOG_DEBUG("uvc framerate %d", *stream.framerate);
        // A rate other than 60 or 30, such as 25, is logged as an error but still converted below,
        // so the field takes whatever uvcFramerateCode gives for it. An unknown word, by contrast,
        // leaves its field alone.
        if (*stream.framerate != 60 && *stream.framerate != 30) {
            LOG_ERROR_RUN("uvc framerate %d", *stream.framerate);
        }
        block.iUvcFramerate = uvcFramerateCode(*stream.framerate);
    }
}

// Returns 0 for each status, including None and a start without stream words, so handle is never
// told of a failure from here.
int actUvcStatus(const stUVC_STATUS_t& notice)
{
    switch (notice.status) {
    case eUVC_STATUS::None:
        return 0;
    case eUVC_STATUS::Disconnected:
        ClStateMachine::setRequest(REQ_USB_DISCONNECTED, 0, 1);
        return 0;
    case eUVC_STATUS::StreamOff:
        LOG_WARN_RUN("uvc stream off notify");
        ClStateMachine::setRequest(REQ_UVC_STOP, 1, 1);
        return 0;
    case eUVC_STATUS::StreamOn:
        LOG_DEBUG("uvc stream on notify");
        // Without stream words no start is requested. A notice with only a format does request
        // one, and the other settings then keep their values from before.
        if (notice.stream) {
            writeStreamWords(*notice.stream);
            ClStateMachine::setRequest(REQ_UVC_START, 1, 1);
        }
        return 0;
    }
    // Reached only when status holds a value outside the four cases, as each case returns by
    // itself.
    return 0;
}

// --- 603 to 607 ---

struct stIMAGE_SETTER_t {
    eIMAGE_CONTROL control;
    int (ClZuvoFunctionExecution::*setter)(int);
};
// Pairs a control with the library method that applies it. A control passed to handleImageControl
// needs a row here: without one the loop finds no match and 0 is returned with nothing set.
const stIMAGE_SETTER_t kImageSetters[] = {
    {eIMAGE_CONTROL::Brightness, &ClZuvoFunctionExecution::setBrightness},
    {eIMAGE_CONTROL::ContourCorrect, &ClZuvoFunctionExecution::setContourCorrect},
    {eIMAGE_CONTROL::Contrast, &ClZuvoFunctionExecution::setContrast},
    {eIMAGE_CONTROL::FlickerMode, &ClZuvoFunctionExecution::setFlickerMode},
    {eIMAGE_CONTROL::WhiteBalance, &ClZuvoFunctionExecution::setWhiteBalanceMode},
};

// The value goes to the setting's one setter, which judges it as from every other interface.
int handleImageControl(void* message, const stLOG_SITE_t& site, eIMAGE_CONTROL control)
{
    // The callback below holds row and site by reference, so it must not be kept after this call
    // returns; control is copied.
    const stIMAGE_CONTROL_ROW_t& row = imageControl(control);
    return handle(
        message, site, row.handler, [control](const Json& body) { return readImageControl(control, body); },
        [&row, &site, control](int value) {
            for (const auto& setter : kImageSetters) {
                // The setter runs only once the control matches, because && stops at a false left
                // side. For Contrast the first two rows are passed over and setContrast is called;
                // a negative result is logged at the handler's site and becomes -1.
                if (setter.control == control && (library().*setter.setter)(value) < 0) {
                    logError(site.function, site.file, site.line, "%s", row.failure);
                    return -1;
                }
            }
            return 0;
        });
}

}  // namespace

const stMSGHANDLER_t clStreamConnecter::s_msgMap[] = {
    {IPC_FROM_STREAM_MESSAGE_TEST, ON_FROM_STREAM_MESSAGE_TEST},
    {IPC_STREAM_UVC_STATUS_NOTIFY, ON_IPC_STREAM_UVC_STATUS_NOTIFY},
    {IPC_STREAM_UVC_BRIGHTNESS_SET, ON_IPC_STREAM_UVC_BRIGHTNESS_SET},
    {IPC_STREAM_UVC_CONTOURCORRECT_SET, ON_IPC_STREAM_UVC_CONTOURCORRECT_SET},
    {IPC_STREAM_UVC_CONTRAST_SET, ON_IPC_STREAM_UVC_CONTRAST_SET},
    {IPC_STREAM_UVC_FLICKERMODE_SET, ON_IPC_STREAM_UVC_FLICKERMODE_SET},
    {IPC_STREAM_UVC_WB_SET, ON_IPC_STREAM_UVC_WB_SET},
    {IPC_STREAM_UVC_FOCUS_SET, ON_IPC_STREAM_UVC_FOCUS_SET},
    {IPC_STREAM_UVC_ZOOM_SET, ON_IPC_STREAM_UVC_ZOOM_SET},
};
// The header declares the array without a bound, so the count can be taken only after the
// initializer above: nine rows give 9.
const size_t clStreamConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clStreamConnecter* clStreamConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clStreamConnecter class");
}

int clStreamConnecter::recvMsgProcess(stIPCHEADER_t& answer)
{
    // A record that peripheralServed turns down ends here with 0 and never reaches the base or a
    // handler. IPC_NOTHING_TO_SEND is tested first, so it goes to the base whatever
    // peripheralServed would say.
    if (answer.id != IPC_NOTHING_TO_SEND && !peripheralServed(answer.id)) {
        return 0;
    }
    return clSvcConnection::recvMsgProcess(answer);
}

int clStreamConnecter::ON_FROM_STREAM_MESSAGE_TEST(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_FROM_STREAM_MESSAGE_TEST");
    return 0;
}

// The USB video host's connection and stream; no entry line.
int clStreamConnecter::ON_IPC_STREAM_UVC_STATUS_NOTIFY(void* message, int, void*, int)
{
    return handle(message, CONNECTER_SITE, nullptr, readUvcStatus, actUvcStatus);
}

int clStreamConnecter::ON_IPC_STREAM_UVC_BRIGHTNESS_SET(void* message, int, void*, int)
{
    return handleImageControl(message, CONNECTER_SITE, eIMAGE_CONTROL::Brightness);
}

int clStreamConnecter::ON_IPC_STREAM_UVC_CONTOURCORRECT_SET(void* message, int, void*, int)
{
    return handleImageControl(message, CONNECTER_SITE, eIMAGE_CONTROL::ContourCorrect);
}

int clStreamConnecter::ON_IPC_STREAM_UVC_CONTRAST_SET(void* message, int, void*, int)
{
    return handleImageControl(message, CONNECTER_SITE, eIMAGE_CONTROL::Contrast);
}

int clStreamConnecter::ON_IPC_STREAM_UVC_FLICKERMODE_SET(void* message, int, void*, int)
{
    return handleImageControl(message, CONNECTER_SITE, eIMAGE_CONTROL::FlickerMode);
}

int clStreamConnecter::ON_IPC_STREAM_UVC_WB_SET(void* message, int, void*, int)
{
    return handleImageControl(message, CONNECTER_SITE, eIMAGE_CONTROL::WhiteBalance);
}

// The host moved the focus or asked for autofocus.
int clStreamConnecter::ON_IPC_STREAM_UVC_FOCUS_SET(void* message, int, void*, int)
{
    // Kept in a local because the callback refers to it: a failure inside is then logged at this
    // handler's site.
    const stLOG_SITE_t site = CONNECTER_SITE;
    return handle(message, site, "ON_IPC_STREAM_UVC_FOCUS_SET", readFocus, [&site](const stLENS_ACTION_t& focus) {
        if (library().actFocus(focus.value, focus.action) < 0) {
            logError(site.function, site.file, site.line, "Failed actFocus");
            return -1;
        }
        return 0;
    });
}

// The host moved the zoom. Its refusals and failures are raised and caught here, so each leaves its
// own line and the "error message" line.
int clStreamConnecter::ON_IPC_STREAM_UVC_ZOOM_SET(void* message, int length, void*, int)
{
    const stLOG_SITE_t site = CONNECTER_SITE;
    LOG_DEBUG("Called ON_IPC_STREAM_UVC_ZOOM_SET");
    if (message == nullptr || length < IPC_MESSAGE_SIZE) {
        LOG_ERROR_RUN("Invalid parameter");
        if (message == nullptr) {
            return -1;
        }
    }
    // Declared outside the try block so that the catch block can still pass the record to
    // logCaught.
    stMESSAGE_t received;
    try {
        received = readMessage(message);
        // A record meant for another receiver returns directly instead of throwing, so logCaught
        // is not called for it.
        if (!isForSystem(received, site)) {
            return -1;
        }
        const auto reading = readZoom(received.body);
        // Empty args mean that readZoom refused the body, with the reason in refusal. This test
        // must come before args is dereferenced for actZoom.
        if (!reading.args) {
            LOG_ERROR_RUN("%s", reading.refusal.c_str());
            throw ClSvcException(reading.refusal, -1, __FILE__, "ON_IPC_STREAM_UVC_ZOOM_SET", __LINE__);
        }
        if (library().actZoom(reading.args->value, reading.args->action) < 0) {
            LOG_ERROR_RUN("Failed actZoom");
            throw ClSvcException("Failed actZoom : ", -1, __FILE__, "ON_IPC_STREAM_UVC_ZOOM_SET", __LINE__);
        }
        return 0;
    } catch (const std::exception&) {
        // Exceptions from readMessage or readZoom arrive here too. If readMessage threw, received
        // is still as it was constructed, since the assignment did not take place.
        logCaught(received, site);
        return -1;
    }
}
