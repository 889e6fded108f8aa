// The USB-video preparation of the camera picture (24) and of the external input (25): one design, the
// difference table below; the stream configured on entry, the hand-over on the next tick.
#pragma once

#include "AbstState.h"
#include "stateJudge.h"

#include <cstdint>
#include <vector>

namespace uvc_preparation {

// The seven stream words as read once at the start of the preparation.
struct stSTREAM_WORDS_t {
    int32_t format;
    int32_t speed;
    int32_t resolution;
    int32_t framerate;
    int32_t usecase;
    int32_t videoCapSize;
    int32_t stillCapSize;
};

enum class eSTEP {
    CompressionRatio,  // a: ratio
    FreezeOff,         // mini event 4
    DigitalZoomOff,    // a: the digital-zoom word
    AudioOutput,
    ChangeMode,   // a: mode
    DisplaySize,  // a: size; one retry
    AliveNotify,
    Usecase,        // a: use case
    CaptureEnable,  // a: codec, b: 0 off, 1 on
    InvalidCodec,   // the stream's codec is not a streaming codec
    CaptureSize,    // a: codec, b: size
    FrameRate,      // a: codec, b: rate code
};

struct stPLAN_STEP_t {
    eSTEP step;
    uint32_t a;
    uint32_t b;
};

// 20, 40 or 60 by use case (any value outside the table: 60).
uint32_t compressionRatioOf(int32_t usecase);
// The display size by stream resolution (any value outside the table: 2).
uint32_t displaySizeOf(int32_t resolution);
// The commands after the freeze release, in order, for the words and the freeze word as read then; a
// failing step of its kind ends the run (see the runner).
std::vector<stPLAN_STEP_t> planOf(const stSTREAM_WORDS_t& words, int32_t freezeState);

}  // namespace uvc_preparation

// How the two preparations differ.
struct stUVC_PREPARATION_FORM_t {
    int stateId;
    const char* name;  // initialize()'s first line
    int preparedId;    // the streaming state
    int failedId;      // the fall-back after a failed configuration
};
inline constexpr stUVC_PREPARATION_FORM_t kUvcPreparations[] = {
    {STATE_PREPARATION_FOR_UVC, "ClStatePreparationForUvc", STATE_UVC, STATE_CAMERA_WITH_IDLE},
    {STATE_PREPARATION_FOR_UVC_EXT_INPUT, "ClStatePreparationForUvcExtInput", STATE_UVC_FOR_EXT_INPUT, STATE_EXT_INPUT},
};

// The twins' initialize() and execute() are their own, each in its own source, so that every line
// they write names the twin: the shared steps log as the origin they are given.
class AbstStatePreparationForUvc : public AbstState {
protected:
    explicit AbstStatePreparationForUvc(int stateId);

    // initialize(): the stream configured, uvcPrepared set; AbstState::initialize()'s result.
    int prepare(const state_answer::stSEND_ORIGIN_t& origin);
    // execute(): the hand-over with at most one refusal, or the fall-back after a failed preparation.
    AbstState* handOver(const state_answer::stSEND_ORIGIN_t& origin);

private:
    using Row = stJUDGE_ROW_t<AbstStatePreparationForUvc>;
    static const Row s_judge[];

    // The configuration of the stream; false at the first stopping step that fails.
    bool configureStream(const state_answer::stSEND_ORIGIN_t& origin);

    const stUVC_PREPARATION_FORM_t& m_form;
    bool uvcPrepared = false;
};

class ClStatePreparationForUvc : public AbstStatePreparationForUvc {
public:
    ClStatePreparationForUvc() : AbstStatePreparationForUvc(STATE_PREPARATION_FOR_UVC) {}
    int initialize() override;
    AbstState* execute() override;
};

class ClStatePreparationForUvcExtInput : public AbstStatePreparationForUvc {
public:
    ClStatePreparationForUvcExtInput() : AbstStatePreparationForUvc(STATE_PREPARATION_FOR_UVC_EXT_INPUT) {}
    int initialize() override;
    AbstState* execute() override;
};
