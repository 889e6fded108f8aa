// Still capture to the internal memory: the capture commands on entry, the wait for the camera's report, the
// completion notice and the picture's state in the settings block.
#include "stillCaptureToInternalMemory.h"

#include "ClStateMachine.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "requestWords.h"
#include "stateAnswer.h"
#include "stateWords.h"
#include "transitionalJudge.h"
#include "zuvocamlink.h"


namespace {

using namespace request_words;

constexpr uint32_t kFilePathBuffer = 0x4FE90050u;
constexpr const char* kPictureName = "TEST0000.JPG";
constexpr int IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY = 7;

constexpr unsigned int kStillImage = 0;
constexpr unsigned int kQuality = 80;
constexpr unsigned int kInternalMemoryChannel = 3;
constexpr unsigned int kModeInternalStill = 3;

// The outcomes of one checkStillResult() call. STILL_ARRIVED has no case of its own in execute():
// the default branch takes it, so a value added here would be handled as a saved picture until it
// gets its own case.
enum eSTILL_RESULT { STILL_ARRIVED = 0, STILL_FAILED = 1, STILL_WAITING = -1, STILL_TIMED_OUT = -2 };

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

// One capture step: the command and its failure text.
struct stCAPTURE_STEP_t {
    int (*run)(unsigned int* words);
    const char* failureText;
};

// The steps run in this order and the first failure ends them. The name is written to the buffer
// before setFilePath() is called, and the mode change stands last, so it is not sent once an
// earlier step has failed.
const stCAPTURE_STEP_t kCapture[] = {
    {[](unsigned int* w) { return camera().setImageType(kStillImage, w); }, "Failed setImageType"},
    {[](unsigned int* w) { return camera().setQuality(kQuality, w); }, "Failed setQuality"},
    {[](unsigned int*) { return camera().writeString(kFilePathBuffer, kPictureName); }, "Failed writeString"},
    {[](unsigned int* w) { return camera().setFilePath(0, w); }, "Failed setFilePath"},
    {[](unsigned int* w) { return camera().setStoreChannel(kInternalMemoryChannel, w); }, "Failed setStoreChannel"},
    {[](unsigned int* w) { return camera().setChangeMode(kModeInternalStill, w); }, "Failed setChangeMode"},
};

using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0}, {&S::iCameraOutputState, 0}, {&S::iMassStorageState, 0}, {&S::iUvcModeState, 0},
};
const stSETTING_WORD_t kClearedWords[] = {
    {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0}, {&S::iPlaybackLastTime, 0}, {&S::iStillCapturedState, 0},
};

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

// Success, failure and timeout all send this same body, so the message says only that the wait is
// over. A send that fails is logged under the caller's origin and does not hold up the return to
// the camera.
void sendComplete(const state_answer::stSEND_ORIGIN_t& origin)
{
    const am::json::Json body{{"dest", "screen"}, {"src", "system"}, {"still capture", "complete"}};
    if (sendToService("screen", IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY, body) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed sender");
    }
}

}  // namespace

ClStateStillCaptureToInternalMemory::ClStateStillCaptureToInternalMemory()
{
    m_iStateId = STATE_STILL_CAPTURE_TO_INTERNAL_MEMORY;
    writeSettingWords(kEntryWords);
    writeSettingWords(kClearedWords);
    // A late report of an earlier capture would end this wait before the camera reported this one.
    ClStateMachine::setRequest(REQ_STILL_SUCCESS, 0, 0);
    ClStateMachine::setRequest(REQ_STILL_FAILURE, 0, 0);
}

int ClStateStillCaptureToInternalMemory::initialize()
{
    LOG_DEBUG("ClStateStillCaptureToInternalMemory");
    unsigned int words[4] = {0, 0, 0, 0};
    for (const auto& step : kCapture) {
        if (step.run(words) < 0) {
            LOG_ERROR("%s", step.failureText);
            m_bInitResult = false;
            m_strDetail = "system error";
            break;
        }
    }
    return AbstState::initialize();
}

// Each call uses up the report it finds. Success is tested first: with both bits pending it wins,
// and the failure bit stays set until a later judge or this state's next constructor clears it.
int ClStateStillCaptureToInternalMemory::checkStillResult()
{
    if (ClStateMachine::isRequestSet(REQ_STILL_SUCCESS, 0)) {
        ClStateMachine::setRequest(REQ_STILL_SUCCESS, 0, 0);
        return STILL_ARRIVED;
    }
    if (ClStateMachine::isRequestSet(REQ_STILL_FAILURE, 0)) {
        ClStateMachine::setRequest(REQ_STILL_FAILURE, 0, 0);
        return STILL_FAILED;
    }
    // The count drops only on a tick without a report. From 50, the first 49 such ticks leave 49
    // down to 1 and go on waiting; the 50th reaches 0 and times out. A report found on that 50th
    // tick still counts, as the bits are tested before the count.
    return --m_iSaveWaitCount > 0 ? STILL_WAITING : STILL_TIMED_OUT;
}

// Other requests are judged only while the wait lasts. On the tick that ends it the judge is not
// called, so they stay pending for the camera state.
AbstState* ClStateStillCaptureToInternalMemory::execute()
{
    switch (checkStillResult()) {
    case STILL_WAITING:
        return judgeNextStateTransition();
    case STILL_TIMED_OUT:
        LOG_ERROR("Timeout waiting for still image save result");
        sendComplete(STATE_SEND_ORIGIN);
        break;
    case STILL_FAILED:
        // The camera kept no new picture: a file from an earlier capture is not this one.
        sendComplete(STATE_SEND_ORIGIN);
        break;
    default:
        // Written before the notice goes out, so that a receiver reading the settings block on the
        // message already finds the still marked as present.
        block().iInternalStillState = 1;
        sendComplete(STATE_SEND_ORIGIN);
        checkInternalStill(block());
        break;
    }
    return createState(STATE_CAMERA);
}

AbstState* ClStateStillCaptureToInternalMemory::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN, eBUSY_JUDGE::InternalMemory);
}
