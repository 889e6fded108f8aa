// Answers to the LAN's "status" requests: live states of the device from the settings block.
#include "clNwCmdExecutor.h"

#include "clNwCmdExecutorInternal.h"

#include "am_log.h"

#include <cmath>
#include <limits>

using am::json::Json;
using namespace nw_executor;

namespace {

// Answers status queries from the device's settings block. Named descriptors pair a label with a
// member of stAllSettingValue_t, so a handler picks its value by passing a descriptor. Plain
// states hand the command word and the descriptor straight to numberAnswer, while lens, zoom,
// brightness and mount pass answer a function that builds the value from settings(). Nothing here
// changes a setting.
constexpr stField kSwitchInput{"iSwitchInputState", &stAllSettingValue_t::iSwitchInputState};
constexpr stField kAutoLockState{"iAutoLockState", &stAllSettingValue_t::iAutoLockState};
constexpr stField kAntireflection{"iAntireflectionState", &stAllSettingValue_t::iAntireflectionState};
constexpr stField kFreeze{"iFreezeState", &stAllSettingValue_t::iFreezeState};
constexpr stField kLighting{"iLightingState", &stAllSettingValue_t::iLightingState};
constexpr stField kBrightness{"iBrightnessState", &stAllSettingValue_t::iBrightnessState};
constexpr stField kRotation{"iRotationState", &stAllSettingValue_t::iRotationState};
constexpr stField kRecord{"iRecordState", &stAllSettingValue_t::iRecordState};
constexpr stField kZoomPos{"iZoomPos", &stAllSettingValue_t::iZoomPos};
constexpr stField kZoomState{"iZoomState", &stAllSettingValue_t::iZoomState};
constexpr stField kAfState{"iAfState", &stAllSettingValue_t::iAfState};
constexpr stField kSdMount{"iSdMountState", &stAllSettingValue_t::iSdMountState};
constexpr stField kUsbMount{"iUsbMountState", &stAllSettingValue_t::iUsbMountState};

// The LAN's brightness scale runs the other way from the stored step.
constexpr int32_t kBrightnessSteps = 18;

// Hundredths of a magnification; a value beyond int32 (never one of the converter's) saturates.
int32_t hundredths(double magnification)
{
    // Cuts downwards and never rounds up: 1.375 gives 137.5 and goes out as 137.
    const double value = std::floor(magnification * 100.0);
    // The negated comparison also catches NaN, which fails every comparison; converting NaN or an
    // out-of-range double to an integer is undefined behaviour.
    if (!(value >= static_cast<double>(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

Json ClNetworkCommandExecutor::getSwitchInputState(Json request)
{
    return numberAnswer("switch input", request, kStatus, kSwitchInput);
}

Json ClNetworkCommandExecutor::getLockState(Json request)
{
    return numberAnswer("lock", request, kStatus, kAutoLockState);
}

Json ClNetworkCommandExecutor::getLensState(Json request)
{
    return answer("lens", request, kStatus, [this](const std::string&) {
        // One copy of the block serves all three reads, so position, zoom state and focus state
        // belong to the same moment.
        const stAllSettingValue_t block = settings();
        const int32_t position = readField(block, kZoomPos);
        const int32_t zoomState = readField(block, kZoomState);
        const int32_t afState = readField(block, kAfState);
        const double magnification = m_ZoomPositionConverter->calcMagnification(position);
        LOG_DEBUG("dZoommagnificate: %.2lf", magnification);
        const int32_t scaled = hundredths(magnification);
        LOG_DEBUG("iZoommagnificate: %d", scaled);
        // Zoom is reduced to a flag, 0 for ZOOM_STATE_STOP and 1 for any other state, while focus
        // carries the stored word unchanged.
        return Json{{"focus", afState}, {"zoom", zoomState != ZOOM_STATE_STOP ? 1 : 0}, {"magnification", scaled}};
    });
}

// Gives the stored position itself; getLensState turns the same field into a magnification.
Json ClNetworkCommandExecutor::getZoomState(Json request)
{
    return answer("zoom", request, kStatus,
                  [this](const std::string&) { return Json{{"position", readField(settings(), kZoomPos)}}; });
}

Json ClNetworkCommandExecutor::getAntiRefState(Json request)
{
    return numberAnswer("antireflection", request, kStatus, kAntireflection);
}

Json ClNetworkCommandExecutor::getFreezeState(Json request)
{
    return numberAnswer("freeze", request, kStatus, kFreeze);
}

Json ClNetworkCommandExecutor::getLightingState(Json request)
{
    return numberAnswer("light switch", request, kStatus, kLighting);
}

Json ClNetworkCommandExecutor::getBrightnessState(Json request)
{
    // A stored step of 5 goes out as 13, and 0 as 18. The step is not checked against the scale,
    // so a stored 20 would give -2.
    return answer("brightness", request, kStatus, [this](const std::string&) {
        // In 64 bits: any stored word gives its mirrored number.
        return Json(int64_t{kBrightnessSteps} - readField(settings(), kBrightness));
    });
}

Json ClNetworkCommandExecutor::getRotateState(Json request)
{
    return numberAnswer("rotation", request, kStatus, kRotation);
}

Json ClNetworkCommandExecutor::getRecordState(Json request)
{
    return numberAnswer("record", request, kStatus, kRecord);
}

Json ClNetworkCommandExecutor::getMountState(Json request)
{
    return answer("mount", request, kStatus, [this](const std::string&) {
        const stAllSettingValue_t block = settings();
        const int32_t sd = readField(block, kSdMount);
        const int32_t usb = readField(block, kUsbMount);
        // Both words must be 0 or 1 before they are added: an sd of 2 would otherwise read as a
        // mounted USB with no SD.
        if (sd != 0 && sd != 1) {
            LOG_ERROR_RUN("Unknown iSdMountParam: %d", sd);
            NW_ANSWER_FAIL(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
        }
        if (usb != 0 && usb != 1) {
            LOG_ERROR_RUN("Unknown iUsbMountParam: %d", usb);
            NW_ANSWER_FAIL(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
        }
        // Bit 0 is the SD card and bit 1 the USB storage: 0 for neither, 1 for SD alone, 2 for USB
        // alone, 3 for both.
        return Json(sd + 2 * usb);
    });
}
