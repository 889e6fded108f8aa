// Fuzz target: any 1548 bytes as a stream-service message (an id of the stream map, data with or
// without its NUL) through the readers and the UVC tables.
#include "connecter_fuzz.h"
#include "streamReaders.h"

#include <set>

// libFuzzer calls this once before the first input, so the log setting is in place before any
// reader runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

namespace {

using namespace stream_reader;

// 602 is left out because the stream service has no handler for it. Id 1 is the test message and
// stops before the readers.
const int kStreamIds[] = {1, 601, 603, 604, 605, 606, 607, 608, 609};

// Use case and still size must be the same code, from 0 to 9, and the video size must lie in 0 to
// 6. An aspect other than 0 or 1, such as 2, must give use case 0 and so still size 0, whatever
// the resolution.
void checkCapture(int32_t resolution, int32_t aspect)
{
    const stUVC_CAPTURE_t capture = uvcCapture(resolution, aspect);
    if (capture.usecase != capture.stillCapSize || capture.usecase < 0 || capture.usecase > 9 ||
        capture.videoCapSize < 0 || capture.videoCapSize > 6 || (aspect != 0 && aspect != 1 && capture.usecase != 0)) {
        std::abort();
    }
}

// A reading holds either arguments or a refusal. When it holds arguments, the action must be a
// word the caller listed, so a new action in a reader has to be added to the set passed here.
void checkLens(const stREADING_t<stLENS_ACTION_t>& reading, const std::set<std::string>& actions)
{
    if (!reading.args) {
        connecter_fuzz::checkRefusal(reading.refusal);
    } else if (actions.count(reading.args->action) == 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const connecter_fuzz::ClFuzzRecord input(data, size, kStreamIds);
    const connecter_reader::stMESSAGE_t message = input.read();
    if (input.id() == 1 || !connecter_reader::isForSystem(message, CONNECTER_SITE)) {
        return 0;
    }
    const Json& body = message.body;
    switch (input.id()) {
    case 601: {
        const auto reading = readUvcStatus(body);
        if (!reading.args) {
            connecter_fuzz::checkRefusal(reading.refusal);
        } else if (reading.args->stream) {
            const stUVC_STREAM_t& stream = *reading.args->stream;
            // The format and speed codes are dropped: these calls only have to survive any text.
            if (stream.format) {
                uvcFormatCode(*stream.format);
            }
            if (stream.speed) {
                uvcSpeedCode(*stream.speed);
            }
            const int32_t resolution = stream.resolution ? uvcResolutionCode(*stream.resolution) : 0;
            const int32_t rate = stream.framerate.value_or(0);
            // Only 60 gives code 0. Every other rate gives 1, including a missing one, which
            // stands as 0 here.
            if (uvcFramerateCode(rate) != (rate == 60 ? 0 : 1)) {
                std::abort();
            }
            // Aspects 0 and 1 are the two that choose a use case; the rate brings in an arbitrary
            // number, both as aspect and as resolution, to reach values outside the tables.
            for (int32_t aspect : {0, 1, rate}) {
                checkCapture(resolution, aspect);
                checkCapture(rate, aspect);
            }
        }
        break;
    }
    case 603:
    case 604:
    case 605:
    case 606:
    case 607: {
        static const eIMAGE_CONTROL kControls[] = {eIMAGE_CONTROL::Brightness, eIMAGE_CONTROL::ContourCorrect,
                                                   eIMAGE_CONTROL::Contrast, eIMAGE_CONTROL::FlickerMode,
                                                   eIMAGE_CONTROL::WhiteBalance};
        // The array must keep the order of the ids: 603 takes index 0, Brightness, and 607 takes
        // index 4, WhiteBalance. The check below aborts if a control's own id disagrees with its
        // place.
        const eIMAGE_CONTROL control = kControls[input.id() - 603];
        if (imageControl(control).id != input.id()) {
            std::abort();
        }
        const auto reading = readImageControl(control, body);
        if (!reading.args) {
            connecter_fuzz::checkRefusal(reading.refusal);
        }
        break;
    }
    case 608:
        checkLens(readFocus(body), {"far", "near", "direct", "autofocus mode", "af area", "stop", "action"});
        break;
    case 609:
        checkLens(readZoom(body), {"tele", "wide", "direct", "zoom direct uvc", "stop"});
        break;
    default:
        break;
    }
    return 0;
}
