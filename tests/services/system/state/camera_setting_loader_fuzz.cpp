// Fuzz target of the camera settings loader: any bytes as camera.json and as profile.json give a valid block.
#include "AbstState.h"
#include "ClStateMachine.h"
#include "sandbox_root.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

std::unique_ptr<am::testkit::SandboxRoot> g_root;

void removeRoot()
{
    ClStateMachine::destroyInstance();
    g_root.reset();
}

bool oneOf(int32_t value, std::initializer_list<int32_t> codes)
{
    for (const int32_t code : codes) {
        if (value == code) {
            return true;
        }
    }
    return false;
}

bool within(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

bool terminated(const char (&field)[SETTING_VERSION_TEXT_SIZE])
{
    return std::memchr(field, '\0', sizeof(field)) != nullptr;
}

// Every word the loader fills holds one of its codes.
bool valid(const stAllSettingValue_t& s)
{
    return oneOf(s.iRotationState, {0, 90, 180, 270}) && within(s.iLightingState, 0, 1) &&
           within(s.iAntireflectionState, 0, 1) && oneOf(s.iResolutionState, {0, 1, 2, 3, 4, 5, 9}) &&
           within(s.iAspectRatioState, 0, 1) && within(s.iFlickerState, 0, 3) && within(s.iUsbModeState, 0, 1) &&
           oneOf(s.iSoundSwitchState, {0, 1, 3, 4}) && within(s.iSoundVolumeState, 0, 10) &&
           within(s.iSoundBuiltInVolumeState, 0, 10) && within(s.iSoundLineInVolumeState, 0, 10) &&
           within(s.iTouchVolumeState, 0, 10) && within(s.iVideoRecQualityState, 0, 4) &&
           within(s.iVideoCompressionTypeState, 0, 1) && within(s.iVideoModeState, 0, 1) &&
           within(s.iTimelapseState, 0, 5) && within(s.iLowPowerMode, 0, 4) && within(s.iLanguageState, 0, 4) &&
           within(s.iRotationAngleState, 0, 1) && s.iFreezeImageState == 1 && within(s.iAfModeState, 0, 2) &&
           within(s.iDigitalzoomModeState, 0, 1) && within(s.iNoiseReduction, 0, 1) &&
           within(s.iWhitebalanceState, 0, 4) && within(s.iImageModeState, 0, 4) &&
           within(s.iMaskStateStartX, 0, 127) && within(s.iMaskStateStartY, 0, 127) &&
           within(s.iMaskStateWidth, 0, 127) && within(s.iMaskStateHeight, 0, 127) &&
           within(s.iContourCorrectState, 0, 10) && within(s.iContrastState, 0, 10) && within(s.iNdFilter, 2, 3) &&
           within(s.iShutterLimit, 2, 3) && within(s.iAutoPowerOn, 0, 1) && within(s.iBacklightOffState, 0, 4) &&
           within(s.iHdcpSupport, 0, 1) && within(s.iSaveDestination, 0, 1) &&
           within(s.iRepeatMode, 0, 1) && within(s.iPlaybackVolume, 0, 10) && within(s.iSelectedPen, 0, 1) &&
           within(s.iPen1Color, 0, 2) && within(s.iPen2Color, 0, 2) && within(s.iPen1Thickness, 0, 2) &&
           within(s.iPen2Thickness, 0, 2) && within(s.iEraserSize, 0, 2) && within(s.iDestination, 0, 3) &&
           s.iSettingMenuButton == 1 && s.iSwitchInputState == 0 && s.iMaskState == 0 && s.iZoomPos == 0 &&
           terminated(s.cVerKernel) && terminated(s.cVerLens) && terminated(s.cVerMain) &&
           terminated(s.cVerPanel) && terminated(s.cVerRgbOutFpga) && terminated(s.cVerHdBaseT);
}

}  // namespace

// A sandbox root with the shipped factory files and a started state machine; no log output and
// no version file, so the camera head is not asked.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    g_root = std::make_unique<am::testkit::SandboxRoot>();
    g_root->remove("/usr/local/version");
    if (ClStateMachine::createInstance() != 0) {
        std::abort();
    }
    // A device whose region is chosen: the loader reads camera.json.
    ClStateMachine::s_pInstance->markRegionChosen();
    std::atexit(removeRoot);
    return 0;
}

// Input: the length of the camera.json part as two bytes (little-endian), the camera.json bytes, then
// the profile.json bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t cameraSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const char* text = reinterpret_cast<const char*>(data + 2);
    g_root->writeFile("/usr/share/setting/camera.json", std::string(text, cameraSize));
    g_root->writeFile("/usr/share/setting/profile.json", std::string(text + cameraSize, size - 2 - cameraSize));

    stAllSettingValue_t* block = ClStateMachine::s_pInstance->m_pSettingBlock;
    std::memset(block, 0x7F, sizeof(*block));
    if (!AbstState::initCameraSettingValue(block) || !valid(*block)) {
        std::abort();
    }
    return 0;
}
