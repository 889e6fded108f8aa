// What the two resolution-switching states share: the monitor choice, the set-up steps, the saved word, the report.
#include "resolutionSwitch.h"

#include "ClStateMachine.h"
#include "am_log.h"
#include "resolutionTables.h"
#include "zuvocamlink.h"

namespace resolution_switch {

namespace {

constexpr unsigned int kHdmiStatus = 0x200;
constexpr unsigned int kModeLive = 2;
constexpr unsigned int kIoExpanderChannel = 1;

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

}  // namespace

// Both callers run the entries from first to last, so the live mode command goes out after the
// sizes and use cases are set. The wrappers bring two conventions to one: the first three calls
// fail below zero, while setChangeMode fails on anything but 0. The two entries with a null text
// pass the raw result through, and the callers skip it.
const stSWITCH_STEP_t kSwitchSteps[6] = {
    {[](uint32_t code, int32_t, unsigned int* w) { return camera().setCaptureSize(code, w) < 0 ? -1 : 0; },
     "Failed setCaptureSize"},
    {[](uint32_t, int32_t, unsigned int* w) { return camera().setZuvoHdmiComnandUsecase480p(0, w) < 0 ? -1 : 0; },
     "Failed setZuvoHdmiComnandUsecase480p"},
    {[](uint32_t code, int32_t, unsigned int* w) { return camera().setPreviewConfUsecase(code, w) < 0 ? -1 : 0; },
     "Failed setPreviewConfUsecase"},
    // The IO expander is left out on this model: nothing sent, nothing to look at.
    {[](uint32_t, int32_t resolution, unsigned int* w) {
         return camera().setZuvoIOExpander(kIoExpanderChannel, 6, resolution_tables::ioLevelsOf(resolution).port6, w);
     },
     nullptr},
    {[](uint32_t, int32_t resolution, unsigned int* w) {
         return camera().setZuvoIOExpander(kIoExpanderChannel, 7, resolution_tables::ioLevelsOf(resolution).port7, w);
     },
     nullptr},
    {[](uint32_t, int32_t, unsigned int* w) { return camera().setChangeMode(kModeLive, w) != 0 ? -1 : 0; },
     "Failed setChangeMode"},
};

void chooseMonitor(bool distinguishNone, const state_answer::stSEND_ORIGIN_t& origin)
{
    stAllSettingValue_t& block = *ClStateMachine::s_pInstance->m_pSettingBlock;
    // If the status read fails and writes nothing, these zeros stand and the RGB branch below is
    // taken; the failure is logged but does not stop the choice.
    unsigned int status[4] = {0, 0, 0, 0};
    if (camera().getHardwareStatus(kHdmiStatus, status) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed getHardwareStatus");
    }
    if (status[0] == 1) {
        block.iOutputResolution = block.iHdmiMonitorState;
        logInfo(origin.function, origin.file, origin.line, "Use HDMI Resolution");
        return;
    }
    block.iOutputResolution = block.iRgbMonitorState;
    // Only the log line differs here. The RGB monitor's code is already in the block, even when
    // neither status word is 1, so captureCodeOf has an output code to look up in every case.
    if (distinguishNone && status[1] != 1) {
        logInfo(origin.function, origin.file, origin.line, "No connected HDMI/RGB.Use RGB Resolution");
    } else {
        logInfo(origin.function, origin.file, origin.line, "Use RGB Resolution");
    }
}

void saveResolutionWord(int32_t resolution)
{
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    // The word is stored, not the number: 4 is saved as "fhd", and a code without a word, such as
    // 7, as "auto".
    machine.setCameraSetting("resolution", resolution_tables::resolutionWordOf(resolution));
    machine.saveCameraSetting();
}

void report(bool succeeded, const state_answer::stSEND_ORIGIN_t& origin)
{
    using state_answer::eANSWER_FORM;
    // A failed switch goes out in the Busy form; the cause is found only in the log lines written
    // when the step failed.
    state_answer::sendAnswer(state_answer::eANSWER_KEY::Resolution, succeeded ? eANSWER_FORM::Ok : eANSWER_FORM::Busy,
                             origin);
}

}  // namespace resolution_switch
