// Fuzz target: any 1548 bytes as a screen-service message (an id of the screen map, data with or without
// its NUL) through the reader its handler uses (date text, play and compare parameters, mask array
// included) and the builders of the hub's messages 6 and 9.
#include "connecter_fuzz.h"
#include "screenHandler.h"
#include "screenMessageIds.h"
#include "screenReaders.h"
#include "streamReaders.h"

#include <cstring>

// Turns raw bytes into one screen-service message and runs the reader that belongs to its id, so
// that a crash or an abort marks a broken rule. LLVMFuzzerTestOneInput decodes the record, and
// readBody picks the reader by id when the message is for the system. check hands a refusal to the
// common refusal check, and checkRecord tests the two messages the hub builds itself. The log
// target is set once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

namespace {

using namespace screen_reader;
using namespace screen_ids;

// True means args holds a value. Callers that go on to use args test this first, because
// dereferencing an empty optional is undefined.
template <typename T>
bool check(const stREADING_t<T>& reading)
{
    if (!reading.args) {
        connecter_fuzz::checkRefusal(reading.refusal);
        return false;
    }
    return true;
}

// A record of the hub's: the text whole within the field, its NUL, its length.
void checkRecord(bool made, const stIPCHEADER_t& record, int id)
{
    // The search stops at the end of the field, so a text without a NUL gives null instead of a
    // read past it. The null test stands before the subtraction in the condition below. The length
    // leaves out the NUL: "abc" must give 3.
    const void* nul = std::memchr(record.data, 0, sizeof(record.data));
    if (!made || record.id != id || nul == nullptr || record.result != 0 ||
        record.length != static_cast<const char*>(nul) - record.data) {
        std::abort();
    }
}

void readBody(int id, const Json& body)
{
    const screen_handler::stSCREEN_TRAITS_t* traits = screen_handler::traitsOf(id);
    // An id that gets this far without a row of traits is a hole in the table, not bad input, so
    // it aborts.
    if (traits == nullptr) {
        std::abort();
    }
    const char* member = traits->member;
    switch (id) {
    case IPC_FROM_SCREEN_MESSAGE_TEST:
        break;
    case IPC_SCREEN_AFMODE_SET:
        check(readAutoFocusMode(body));
        break;
    case IPC_SCREEN_BRIGHTNESS_SET:
        check(stream_reader::readImageControl(stream_reader::eIMAGE_CONTROL::Brightness, body));
        break;
    case IPC_SCREEN_IMAGEMASK_SET:
        check(readImageMask(body));
        break;
    case IPC_SCREEN_LIGHTINGSWITCH_ACTION:
    case IPC_SCREEN_ANTIREFLECTION_ACTION:
    case IPC_SCREEN_ROTATION_ACTION:
        check(readNumberOrWord(body, member, "action"));
        break;
    case IPC_SCREEN_CAPTURE_ACTION:
        check(readCapture(body));
        break;
    case IPC_SCREEN_FACTORYVALUE_SET:
    case IPC_SCREEN_SDFORMAT_ACTION:
    case IPC_SCREEN_USBFORMAT_ACTION:
    case IPC_SCREEN_FREEZE_ACTION:
        check(readExactWord(body, member, "action"));
        break;
    case IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY:
        check(readExactWord(body, member, "complete"));
        break;
    case IPC_SCREEN_NOISE_REDUCTION_SET:
        check(readBoolean(body, member));
        break;
    case IPC_SCREEN_PLAYPARAM_SET: {
        const auto reading = readPlayParam(body);
        if (check(reading)) {
            sdFileNumber(reading.args->number);
        }
        break;
    }
    case IPC_SCREEN_START_COMPARE_PICTURE_SET:
        check(readCompareParam(body));
        break;
    case IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY:
        check(readCompareNotice(body));
        break;
    case IPC_SCREEN_FOCUS_SET:
        check(stream_reader::readFocus(body));
        break;
    case IPC_SCREEN_ZOOM_ACTION: {
        const auto reading = readZoom(body);
        // The UVC lens position is no menu zoom; the reader has to refuse it, and accepting it
        // counts as a failure.
        if (check(reading) && reading.args->action == "zoom direct uvc") {
            std::abort();
        }
        break;
    }
    case IPC_SCREEN_TIMESETTING_SET: {
        const auto reading = readWord(body, member);
        // substr throws when its start lies past the end, so the length is tested first. In
        // "2024-03-05T14:07:09" position 17 starts the seconds, "09".
        if (check(reading) && reading.args->size() >= kDateTimeMinimum) {
            // The positions the clock reads lie within the text.
            (void)reading.args->substr(17, 2);
        }
        break;
    }
    default: {
        // Numbers and words by the member's type.
        const auto number = readNumber(body, member);
        // The same member is read both ways. A JSON value has one type, so at most one of the two
        // may succeed.
        const auto word = readWord(body, member);
        if (number.args && word.args) {
            std::abort();
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const connecter_fuzz::ClFuzzRecord input(data, size, kAll);
    const connecter_reader::stMESSAGE_t message = input.read();
    if (connecter_reader::isForSystem(message, CONNECTER_SITE)) {
        readBody(input.id(), message.body);
    }
    stIPCHEADER_t record;
    // The record is passed by reference, so checkRecord sees what the builder wrote whichever
    // argument is evaluated first.
    checkRecord(aspectRatioComplete(record), record, 9);
    // The parity of the size picks the outcome: an even size builds the result for true, an odd
    // one for false.
    checkRecord(usbFormatResult(size % 2 == 0, record), record, 6);
    return 0;
}
