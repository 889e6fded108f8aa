// Fuzz target of the USB-video preparation's command plan: any seven stream words, aspect and freeze word
// (any local process writes the block) give a command list from the tables; the capture words the stream
// connecter derives from the resolution and aspect give one too.
#include "preparationForUvc.h"
#include "streamReaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace uvc_preparation;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkPlan(const stSTREAM_WORDS_t& words, int32_t freeze)
{
    const std::vector<stPLAN_STEP_t> plan = planOf(words, freeze);
    check(plan.size() >= 9 && plan.size() <= 19);
    check(plan.front().step == eSTEP::CompressionRatio);
    const uint32_t ratio = plan.front().a;
    check(ratio == 20 || ratio == 40 || ratio == 60);
    const bool streaming = words.format == 2 || words.format == 3;
    check((plan.back().step == eSTEP::InvalidCodec) != streaming);
    for (const stPLAN_STEP_t& step : plan) {
        if (step.step == eSTEP::DisplaySize) {
            check(step.a >= 1 && step.a <= 6);
        }
        if (step.step == eSTEP::FreezeOff) {
            check(freeze == 1);
        }
        if (step.step == eSTEP::DigitalZoomOff) {
            check(words.resolution == 7 && step.a == 3);
        }
        // Only the streaming codecs have their output switched on.
        if (step.step == eSTEP::CaptureEnable && step.b == 1) {
            check(streaming && step.a == static_cast<uint32_t>(words.format));
        }
        if (step.step == eSTEP::CaptureEnable && step.b == 0) {
            check(step.a <= 3);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // format, speed, resolution, framerate, usecase, video capture size, still capture size, aspect, freeze
    int32_t w[9] = {};
    std::memcpy(w, data, size < sizeof w ? size : sizeof w);
    checkPlan({w[0], w[1], w[2], w[3], w[4], w[5], w[6]}, w[8]);
    const stream_reader::stUVC_CAPTURE_t capture = stream_reader::uvcCapture(w[2], w[7]);
    checkPlan({w[0], w[1], w[2], w[3], capture.usecase, capture.videoCapSize, capture.stillCapSize}, w[8]);
    return 0;
}
