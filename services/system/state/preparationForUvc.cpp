// The USB-video preparations (24, 25): entry words, the stream configured from one snapshot of the stream
// words, and the next tick's hand-over with at most one refusal.
#include "preparationForUvc.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "miniStateEvents.h"
#include "requestWords.h"
#include "zuvocamlink.h"

namespace uvc_preparation {

namespace {

constexpr uint32_t kDigitalZoomOff = 3;
constexpr int32_t kResolutionVga = 7;
constexpr uint32_t kModeIdle = 1;
constexpr uint32_t kModeLive = 2;
constexpr uint32_t kModeStreaming = 8;
constexpr uint32_t kCodecs = 4;  // capture output off for codec types 0 to 3
constexpr int32_t kCodecMjpeg = 2;
constexpr int32_t kCodecYuv = 3;

// By use case 0 to 9.
constexpr uint32_t kCompressionRatios[] = {20, 40, 60, 20, 40, 60, 20, 40, 60, 60};
constexpr uint32_t kOtherCompressionRatio = 60;
// By resolution 1 hd, 2 uhd, 3 uxga, 4 fhd, 5 xga, 6 quxga, 7 vga.
constexpr uint32_t kDisplaySizes[] = {3, 1, 4, 2, 5, 4, 6};
// The fall-back is the same size that resolution 4 gets from the table.
constexpr uint32_t kOtherDisplaySize = 2;

}  // namespace

uint32_t compressionRatioOf(int32_t usecase)
{
    constexpr int32_t count = sizeof(kCompressionRatios) / sizeof(kCompressionRatios[0]);
    // Both ends are checked because the use case comes unfiltered from the setting block: 4 gives
    // 40, while -1 or 10 gives 60.
    return usecase >= 0 && usecase < count ? kCompressionRatios[usecase] : kOtherCompressionRatio;
}

uint32_t displaySizeOf(int32_t resolution)
{
    constexpr int32_t count = sizeof(kDisplaySizes) / sizeof(kDisplaySizes[0]);
    // Resolutions count from 1 and the table from 0, hence the shift: 7 reads entry 6 and gives 6,
    // while 0 or 8 gives 2.
    return resolution >= 1 && resolution <= count ? kDisplaySizes[resolution - 1] : kOtherDisplaySize;
}

// Builds the whole command list without touching the camera, so the order can be checked apart
// from the hardware. A valid codec gives 15 steps, and the freeze release and the VGA zoom step
// add one each, 17 at most.
std::vector<stPLAN_STEP_t> planOf(const stSTREAM_WORDS_t& words, int32_t freezeState)
{
    std::vector<stPLAN_STEP_t> plan;
    plan.push_back({eSTEP::CompressionRatio, compressionRatioOf(words.usecase), 0});
    // Only the value 1 counts as frozen; with any other value no release is sent.
    if (freezeState == 1) {
        plan.push_back({eSTEP::FreezeOff, 0, 0});
    }
    if (words.resolution == kResolutionVga) {
        plan.push_back({eSTEP::DigitalZoomOff, kDigitalZoomOff, 0});
    }
    plan.push_back({eSTEP::AudioOutput, 0, 0});
    plan.push_back({eSTEP::ChangeMode, kModeIdle, 0});
    plan.push_back({eSTEP::DisplaySize, displaySizeOf(words.resolution), 0});
    plan.push_back({eSTEP::AliveNotify, 0, 0});
    plan.push_back({eSTEP::Usecase, static_cast<uint32_t>(words.usecase), 0});
    // Capture is switched off for all four codec types first, so that the one switched on below is
    // the only one left running.
    for (uint32_t codec = 0; codec < kCodecs; ++codec) {
        plan.push_back({eSTEP::CaptureEnable, codec, 0});
    }
    // Only the streaming codecs go on (the block is anyone's to write).
    if (words.format != kCodecMjpeg && words.format != kCodecYuv) {
        // The plan ends in a step that always fails and always stops, so a bad format reaches the
        // caller as a failed configuration. By then the camera is in mode 1 with every capture
        // output off.
        plan.push_back({eSTEP::InvalidCodec, 0, 0});
        return plan;
    }
    const auto codec = static_cast<uint32_t>(words.format);
    plan.push_back({eSTEP::CaptureEnable, codec, 1});
    plan.push_back({eSTEP::CaptureSize, codec, static_cast<uint32_t>(words.videoCapSize)});
    plan.push_back({eSTEP::FrameRate, codec, static_cast<uint32_t>(words.framerate)});
    // The camera is taken through mode 2 before mode 8, and only after capture, size and rate are
    // set for the codec.
    plan.push_back({eSTEP::ChangeMode, kModeLive, 0});
    plan.push_back({eSTEP::ChangeMode, kModeStreaming, 0});
    return plan;
}

}  // namespace uvc_preparation

namespace {

using namespace request_words;
using namespace uvc_preparation;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

ClZuvoFunctionExecution& library()
{
    return *ClZuvoFunctionExecution::getInstance();
}

// A step's failure: its text, and whether it ends the configuration (else the run goes on).
struct stSTEP_FAILURE_t {
    eSTEP step;
    // Null where the step cannot fail, so that there is nothing to log.
    const char* text;
    bool stops;
};
// One row for each eSTEP value. Audio output, display size and alive notification are logged and
// passed over; the other steps that can fail end the run.
const stSTEP_FAILURE_t kFailures[] = {
    {eSTEP::CompressionRatio, "Failed setVideoConfCompressionRetio", true},
    {eSTEP::FreezeOff, nullptr, false},
    {eSTEP::DigitalZoomOff, "Failed setZuvoZoomDigitalZoom", true},
    {eSTEP::AudioOutput, "Failed setCameraAudioOutput()", false},
    {eSTEP::ChangeMode, "Failed setChangeMode", true},
    {eSTEP::DisplaySize, "Failed setDisplaySize", false},
    {eSTEP::AliveNotify, "Failed setAliveNotify", false},
    {eSTEP::Usecase, "Failed setPreviewConfUsecase", true},
    {eSTEP::CaptureEnable, "Failed setVideoConfVideoCaptureEnable", true},
    {eSTEP::InvalidCodec, "invalid codec", true},
    {eSTEP::CaptureSize, "Failed setVideoConfCaptureSize", true},
    {eSTEP::FrameRate, "Failed setVideoConfFrameRate", true},
};

const stSTEP_FAILURE_t& failureOf(eSTEP step)
{
    for (const auto& failure : kFailures) {
        if (failure.step == step) {
            return failure;
        }
    }
    // Reached only by a step without a row, which would then log the compression-ratio text and
    // stop the run. A new eSTEP value therefore needs its own row above.
    return kFailures[0];
}

// The state's lines are its origin's, whichever step writes them.
#define AT_ORIGIN origin.function, origin.file, origin.line

// One step; false when it failed.
bool runStep(const stPLAN_STEP_t& s, unsigned int* words, const state_answer::stSEND_ORIGIN_t& origin)
{
    switch (s.step) {
    case eSTEP::CompressionRatio:
        return camera().setVideoConfCompressionRetio(s.a, words) >= 0;
    case eSTEP::FreezeOff:
        ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
        return true;
    case eSTEP::DigitalZoomOff:
        return camera().setZuvoZoomDigitalZoom(s.a, words) >= 0;
    case eSTEP::AudioOutput:
        // Success is exactly 0 here, whereas the camera commands and the alive notification accept
        // any result that is not negative.
        return library().setCameraAudioOutput() == 0;
    case eSTEP::ChangeMode:
        return camera().setChangeMode(s.a, words) >= 0;
    case eSTEP::DisplaySize:
        // The first failure leaves only an info line; the step fails when the second attempt fails
        // too.
        if (camera().setDisplaySize(s.a, words) >= 0) {
            return true;
        }
        logInfo(AT_ORIGIN, "retry setDisplaySize()");
        return camera().setDisplaySize(s.a, words) >= 0;
    case eSTEP::AliveNotify:
        return library().setAliveNotify() >= 0;
    case eSTEP::Usecase:
        return camera().setPreviewConfUsecase(s.a, words) >= 0;
    case eSTEP::CaptureEnable:
        return camera().setVideoConfVideoCaptureEnable(s.a, s.b, words) >= 0;
    case eSTEP::InvalidCodec:
        return false;
    case eSTEP::CaptureSize:
        return camera().setVideoConfCaptureSize(s.a, s.b, words) >= 0;
    case eSTEP::FrameRate:
        return camera().setVideoConfFrameRate(s.a, s.b, words) >= 0;
    }
    // Reached only by a value outside the enum, which counts as a failure.
    return false;
}

const stUVC_PREPARATION_FORM_t& formOf(int stateId)
{
    for (const auto& form : kUvcPreparations) {
        if (form.stateId == stateId) {
            return form;
        }
    }
    // An unknown id gets the camera-picture form. The reference always points into a table that
    // lives as long as the program, so the state may keep it as a member.
    return kUvcPreparations[0];
}

template <eANSWER_KEY Key>
void refuse(AbstStatePreparationForUvc& s, const state_answer::stSEND_ORIGIN_t& o)
{
    // The answer key is a template argument because a judge row holds a plain function with no
    // room for a parameter; each key gets its own instance.
    answerAction<AbstStatePreparationForUvc, Key, eANSWER_FORM::Busy>(s, o);
}

}  // namespace

// What cannot be served while the stream starts; the start and the disconnection wait for the next state.
const AbstStatePreparationForUvc::Row AbstStatePreparationForUvc::s_judge[] = {
    {1, 0, REQ_RECORD_START, refuse<eANSWER_KEY::Record>, STATE_NONE, false},
    {2, 0, REQ_STILL_CAPTURE, refuse<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {3, 1, REQ_RECORD_ACTION_START, refuse<eANSWER_KEY::Record>, STATE_NONE, false},
    {4, 1, REQ_RECORD_STOP, refuse<eANSWER_KEY::Record>, STATE_NONE, false},
    {5, 0, REQ_SWITCH_CAMERA, refuse<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {6, 1, REQ_PLAY_SELECTION, refuse<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {7, 1, REQ_EXT_INPUT, refuse<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {8, 1, REQ_UVC_START, nullptr, STATE_NONE, true},
    {9, 0, REQ_RESOLUTION_CHANGE, refuse<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {10, 0, REQ_STATUS_CHANGED, refuse<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {11, 0, REQ_USB_DISCONNECTED, nullptr, STATE_NONE, true},
};

AbstStatePreparationForUvc::AbstStatePreparationForUvc(int stateId) : m_form(formOf(stateId))
{
    m_iStateId = stateId;
    camera_return::resetUvcModeWords();
}

int ClStatePreparationForUvc::initialize()
{
    return prepare(STATE_SEND_ORIGIN);
}

AbstState* ClStatePreparationForUvc::execute()
{
    return handOver(STATE_SEND_ORIGIN);
}

int AbstStatePreparationForUvc::prepare(const state_answer::stSEND_ORIGIN_t& origin)
{
    logDebug(AT_ORIGIN, "%s", m_form.name);
    // A failed configuration does not show in the return value. It is kept in uvcPrepared, and
    // handOver() acts on it on the next tick.
    uvcPrepared = configureStream(origin);
    return AbstState::initialize();
}

// Copies the stream words, records four of them in the state machine, stops the running functions
// and then works through planOf()'s list with runStep(). kFailures decides whether a failed step
// is passed over or ends the run.
bool AbstStatePreparationForUvc::configureStream(const state_answer::stSEND_ORIGIN_t& origin)
{
    unsigned int words[4] = {0, 0, 0, 0};
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    const stAllSettingValue_t& block = *machine.m_pSettingBlock;
    // One reading of the stream words serves the log, the record and every command.
    const stSTREAM_WORDS_t stream{block.iUvcFormat,  block.iUvcSpeed,     block.iUvcResolution,   block.iUvcFramerate,
                                  block.iUvcUsecase, block.iVideoCapSize, block.iUvcStillCapSize};
    logInfo(AT_ORIGIN, "UvcFormat = %d", stream.format);
    logInfo(AT_ORIGIN, "VideoCapSize = %d", stream.videoCapSize);
    logInfo(AT_ORIGIN, "UvcStillCapSize = %d", stream.stillCapSize);
    logInfo(AT_ORIGIN, "UvcFramerate = %d", stream.framerate);
    logInfo(AT_ORIGIN, "UvcSpeed = %d", stream.speed);
    logInfo(AT_ORIGIN, "UvcUsecase = %d", stream.usecase);
    logInfo(AT_ORIGIN, "UvcResolution = %d", stream.resolution);
    // The order is fixed: format, speed, resolution, frame rate. Use case and the two capture
    // sizes are only logged and are not part of this record.
    machine.m_uiUvcSnapshot[0] = stream.format;
    machine.m_uiUvcSnapshot[1] = stream.speed;
    machine.m_uiUvcSnapshot[2] = stream.resolution;
    machine.m_uiUvcSnapshot[3] = stream.framerate;
    library().forcedFunctionStop();
    logDebug(AT_ORIGIN, "compression:%u", compressionRatioOf(stream.usecase));
    // The freeze word is read here, after the forced stop, and not with the stream words above.
    // The list is complete before its first step runs, so later changes to the block do not alter
    // it.
    for (const stPLAN_STEP_t& step : planOf(stream, block.iFreezeState)) {
        if (runStep(step, words, origin)) {
            continue;
        }
        const stSTEP_FAILURE_t& failure = failureOf(step.step);
        if (failure.text != nullptr) {
            logError(AT_ORIGIN, "%s", failure.text);
        }
        // For example, a display size refused twice is logged and the run goes on, but a refused
        // use case returns at once and the steps after it are never sent.
        if (failure.stops) {
            return false;
        }
    }
    return true;
}

AbstState* AbstStatePreparationForUvc::handOver(const state_answer::stSEND_ORIGIN_t& origin)
{
    // After a failed configuration the judge table is not consulted, so this tick refuses no
    // request.
    if (!uvcPrepared) {
        logError(AT_ORIGIN, "failed UVC");
        AbstState* next = createState(m_form.failedId);
        // The preparation may have switched digital zoom off for VGA, so the mode held in the
        // setting block is applied again. A failure here is logged and the fall-back state is
        // still returned.
        if (library().setDigitalZoomMode(ClStateMachine::s_pInstance->m_pSettingBlock->iDigitalzoomModeState) < 0) {
            logError(AT_ORIGIN, "Failed setDigitalZoomMode");
        }
        return next;
    }
    // The result is not used: no row names a next state, so the table only answers requests and
    // the hand-over to the streaming state follows in any case.
    judgeByTable(*this, s_judge, origin);
    return createState(m_form.preparedId);
}

#undef AT_ORIGIN
