// The hub's connecter to the serial service: its endpoint, its message map, its handlers on the request
// rows, and the hub's operations the rows end in.
#include "clSerialConnecter.h"

#include "connecterInstance.h"
#include "connecterParts.h"
#include "serialRequests.h"
#include "zuvoMsgApi.h"
#include "zuvocamlink.h"

using serial_requests::eOPERATION;
using serial_requests::stCALL_t;

namespace {
clSerialConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;

clSvcConnection* serialConnecter()
{
    return clSerialConnecter::getInstance();
}

// The function library, the camera link and the settings block.
class ClHubOperations : public serial_requests::ISerialOperations {
public:
    int perform(const stCALL_t& call) override
    {
        const int value = call.numbers.empty() ? 0 : call.numbers[0];
        const auto word = [value] { return static_cast<unsigned int>(value); };
        unsigned int results[4] = {0, 0, 0, 0};
        switch (call.operation) {
        case eOPERATION::RotationAngle:
            return connecter_parts::library().setRotationAngle(value);
        case eOPERATION::LcdFreeze:
            return connecter_parts::library().setLcdFreeze(value);
        case eOPERATION::DigitalZoom:
            return connecter_parts::library().setDigitalZoomMode(value);
        case eOPERATION::WhiteBalance:
            return connecter_parts::library().setWhiteBalanceMode(value);
        case eOPERATION::ImageMode:
            return connecter_parts::library().setImageMode(value);
        case eOPERATION::ContourCorrect:
            return connecter_parts::library().setContourCorrect(value);
        case eOPERATION::Contrast:
            return connecter_parts::library().setContrast(value);
        case eOPERATION::NdFilter:
            return connecter_parts::library().setNdFilter(call.word, results);
        case eOPERATION::AutoPowerOn:
            return connecter_parts::library().setAutoPowerOn(value);
        case eOPERATION::ShutterLimit:
            return connecter_parts::library().setShutterLimit(value);
        case eOPERATION::SettingMenuButton:
            return connecter_parts::library().setSettingMenuButton(call.word);
        case eOPERATION::AutoLock:
            return connecter_parts::library().setAutoLock(call.word);
        case eOPERATION::Wol:
            return connecter_parts::library().setWol(call.word);
        case eOPERATION::ImageMask:
            if (call.numbers.size() != 4) {
                return -1;
            }
            return connecter_parts::library().setImageMask(call.numbers[0], call.numbers[1], call.numbers[2],
                                                           call.numbers[3], call.word);
        case eOPERATION::Zoom:
            return connecter_parts::library().actZoom(value, call.word);
        case eOPERATION::Focus:
            return connecter_parts::library().actFocus(value, call.word);
        case eOPERATION::AeLock:
            return ClZuvoZodo::getInstance()->setAeLock(word(), results);
        case eOPERATION::IsoGain:
            return ClZuvoZodo::getInstance()->setIsoGain(word(), results);
        case eOPERATION::ExposureTime:
            return ClZuvoZodo::getInstance()->setExposureTime(word(), results);
        case eOPERATION::EvCompensation:
            return ClZuvoZodo::getInstance()->setEvCompensation(word(), results);
        }
        return -1;
    }

    std::array<int32_t, 5> imageMask() override
    {
        const stAllSettingValue_t& s = connecter_parts::settings();
        return {s.iMaskState, s.iMaskStateStartX, s.iMaskStateStartY, s.iMaskStateWidth, s.iMaskStateHeight};
    }
};

int answer(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length)
{
    static ClHubOperations operations;
    return serial_requests::answer(id, site, message, length, serialConnecter, operations);
}
}  // namespace

// The handlers of the remaining serial requests join this map with their own rows.
const stMSGHANDLER_t clSerialConnecter::s_msgMap[] = {
    // Handled once the serial connecter's handlers come; until then the answer is taken and dropped.
    {IPC_SERIAL_CAPTURE_ACTION, nullptr},
    {IPC_SERIAL_ZOOM_ACTION, ON_IPC_SERIAL_ZOOM_ACTION},
    {IPC_SERIAL_FOCUS_ACTION, ON_IPC_SERIAL_FOCUS_ACTION},
    {IPC_SERIAL_ROTATIONANGLE_SET, ON_IPC_SERIAL_ROTATIONANGLE_SET},
    {IPC_SERIAL_LCDFREEZE_SET, ON_IPC_SERIAL_LCDFREEZE_SET},
    {IPC_SERIAL_DIGITALZOOM_SET, ON_IPC_SERIAL_DIGITALZOOM_SET},
    {IPC_SERIAL_WB_SET, ON_IPC_SERIAL_WB_SET},
    {IPC_SERIAL_IMAGEMODE_SET, ON_IPC_SERIAL_IMAGEMODE_SET},
    {IPC_SERIAL_IMAGEMASK_STATE_SET, ON_IPC_SERIAL_IMAGEMASK_STATE_SET},
    {IPC_SERIAL_IMAGEMASK_SET, ON_IPC_SERIAL_IMAGEMASK_SET},
    {IPC_SERIAL_CONTOURCORRECT_SET, ON_IPC_SERIAL_CONTOURCORRECT_SET},
    {IPC_SERIAL_CONTRAST_SET, ON_IPC_SERIAL_CONTRAST_SET},
    {IPC_SERIAL_NDFILTER_SET, ON_IPC_SERIAL_NDFILTER_SET},
    {IPC_SERIAL_AE_SET, ON_IPC_SERIAL_AE_SET},
    {IPC_SERIAL_AUTO_POWER_ON_SET, ON_IPC_SERIAL_AUTO_POWER_ON_SET},
    {IPC_SERIAL_SHUTTERLIMIT_SET, ON_IPC_SERIAL_SHUTTERLIMIT_SET},
    {IPC_SERIAL_ISO_GAIN_SET, ON_IPC_SERIAL_ISO_GAIN_SET},
    {IPC_SERIAL_SHUTTER_SET, ON_IPC_SERIAL_SHUTTER_SET},
    {IPC_SERIAL_EV_COMPENSATION_SET, ON_IPC_SERIAL_EV_COMPENSATION_SET},
    {IPC_SERIAL_SETTING_MENU_BUTTON_SET, ON_IPC_SERIAL_SETTING_MENU_BUTTON_SET},
    {IPC_SERIAL_AUTO_LOCK_SET, ON_IPC_SERIAL_AUTO_LOCK_SET},
    {IPC_SERIAL_WOL_SET, ON_IPC_SERIAL_WOL_SET},
};
const size_t clSerialConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clSerialConnecter* clSerialConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clSerialConnecter class");
}

// Each handler is its row of the serial requests; its log lines come from here under its name.
#define SERIAL_HANDLER(ID)                                                \
    int clSerialConnecter::ON_##ID(void* message, int length, void*, int) \
    {                                                                     \
        return answer(ID, CONNECTER_SITE, message, length);               \
    }

SERIAL_HANDLER(IPC_SERIAL_ZOOM_ACTION)
SERIAL_HANDLER(IPC_SERIAL_FOCUS_ACTION)
SERIAL_HANDLER(IPC_SERIAL_ROTATIONANGLE_SET)
SERIAL_HANDLER(IPC_SERIAL_LCDFREEZE_SET)
SERIAL_HANDLER(IPC_SERIAL_DIGITALZOOM_SET)
SERIAL_HANDLER(IPC_SERIAL_WB_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMODE_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMASK_STATE_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMASK_SET)
SERIAL_HANDLER(IPC_SERIAL_CONTOURCORRECT_SET)
SERIAL_HANDLER(IPC_SERIAL_CONTRAST_SET)
SERIAL_HANDLER(IPC_SERIAL_NDFILTER_SET)
SERIAL_HANDLER(IPC_SERIAL_AE_SET)
SERIAL_HANDLER(IPC_SERIAL_AUTO_POWER_ON_SET)
SERIAL_HANDLER(IPC_SERIAL_SHUTTERLIMIT_SET)
SERIAL_HANDLER(IPC_SERIAL_ISO_GAIN_SET)
SERIAL_HANDLER(IPC_SERIAL_SHUTTER_SET)
SERIAL_HANDLER(IPC_SERIAL_EV_COMPENSATION_SET)
SERIAL_HANDLER(IPC_SERIAL_SETTING_MENU_BUTTON_SET)
SERIAL_HANDLER(IPC_SERIAL_AUTO_LOCK_SET)
SERIAL_HANDLER(IPC_SERIAL_WOL_SET)

#undef SERIAL_HANDLER
