// The network connecter's reply envelope as data: its peer and one row of choices per answering handler.
#include "networkReplyTraits.h"

#include "networkMessageIds.h"

namespace network_reply {

using namespace connecter_reply;

const stREPLY_PEER_t kPeer = {"network", "addr"};

namespace {
constexpr auto Always = eREPLY_GATE::Always;
constexpr auto SuccessToOwn = eREPLY_GATE::SuccessToOwn;
constexpr auto OwnOnly = eREPLY_GATE::OwnOnly;
constexpr auto Never = eREPLY_GATE::Never;
constexpr auto RefuseAll = eBUSY_RULE::RefuseAll;
constexpr auto DropOthers = eBUSY_RULE::DropOthers;
constexpr auto Zero = eSUCCESS_TEST::Zero;
constexpr auto NonNegative = eSUCCESS_TEST::NonNegative;
constexpr auto What = eDETAIL::What;
constexpr auto Message = eDETAIL::Message;
constexpr auto Logged = eFAILED_SENDER::Logged;
constexpr auto OnError = eFAILED_SENDER::OnError;
constexpr auto Silent = eFAILED_SENDER::Silent;
}  // namespace

// The busy rule of a handler that never refuses busy is DropOthers, unused.
const stREPLY_TRAITS_t kTraits[] = {
    // id, handler, command member,
    //     entry line, call test, gate, busy rule, success, "Failed sender", detail
    {IPC_NETWORK_RECORDING_ACTION, "ON_IPC_NETWORK_RECORDING_ACTION", "record",
     true, true, OwnOnly, DropOthers, NonNegative, Silent, What},
    {IPC_NETWORK_CAPTURE_ACTION, "ON_IPC_NETWORK_CAPTURE_ACTION", "still capture",
     true, true, OwnOnly, RefuseAll, NonNegative, Logged, What},
    {IPC_NETWORK_FREEZE_ACTION, "ON_IPC_NETWORK_FREEZE_ACTION", "freeze",
     true, true, OwnOnly, DropOthers, NonNegative, Silent, Message},
    {IPC_NETWORK_ROTATION_ACTION, "ON_IPC_NETWORK_ROTATION_ACTION", "rotation",
     true, true, OwnOnly, RefuseAll, NonNegative, Logged, What},
    {IPC_NETWORK_ZOOM_ACTION, "ON_IPC_NETWORK_ZOOM_ACTION", "zoom",
     true, true, OwnOnly, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_FOCUS_ACTION, "ON_IPC_NETWORK_FOCUS_ACTION", "focus",
     true, true, SuccessToOwn, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_LIGHTINGSWITCH_ACTION, "ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION", "light switch",
     true, true, OwnOnly, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_ANTIREFLECTION_ACTION, "ON_IPC_NETWORK_ANTIREFLECTION_ACTION", "antireflection",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_APATURE_SET, "ON_IPC_NETWORK_APATURE_SET", "brightness",
     true, false, OwnOnly, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_POWER_ACTION, "ON_IPC_NETWORK_POWER_ACTION", "power",
     true, false, OwnOnly, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_SWITCHINPUT_SET, "ON_IPC_NETWORK_SWITCHINPUT_SET", "switch input",
     true, false, OwnOnly, DropOthers, Zero, Logged, What},
    // Setting requests: every sender is answered.
    {IPC_NETWORK_RESOLUTION_SET, "ON_IPC_NETWORK_RESOLUTION_SET", "resolution",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_ASPECTRATIO_SET, "ON_IPC_NETWORK_ASPECTRATIO_SET", "aspect ratio",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_FLICKERMODE_SET, "ON_IPC_NETWORK_FLICKERMODE_SET", "flicker mode",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_USBMODE_SET, "ON_IPC_NETWORK_USBMODE_SET", "usb mode",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_AUDIOSWITCHING_SET, "ON_IPC_NETWORK_AUDIOSWITCHING_SET", "audio switching",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_AUDIOVOLUME_SET, "ON_IPC_NETWORK_AUDIOVOLUME_SET", "audio volume",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_OPERATIONVOLUME_SET, "ON_IPC_NETWORK_OPERATIONVOLUME_SET", "sound volume",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_MOVIEQUALITY_SET, "ON_IPC_NETWORK_MOVIEQUALITY_SET", "recording quality",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_VIDEOCOMPRESSION_SET, "ON_IPC_NETWORK_VIDEOCOMPRESSION_SET", "compression method",
     true, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_RECORDINGMODE_SET, "ON_IPC_NETWORK_RECORDINGMODE_SET", "recording mode",
     true, false, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_TIMELAPSETIME_SET, "ON_IPC_NETWORK_TIMELAPSETIME_SET", "timelapse time",
     true, false, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_POWERSAVING_SET, "ON_IPC_NETWORK_POWERSAVING_SET", "power saving mode",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_FACTORYVALUE_SET, "ON_IPC_NETWORK_FACTORYVALUE_SET", "factory value",
     true, true, Always, DropOthers, NonNegative, OnError, What},
    {IPC_NETWORK_SDFORMAT_ACTION, "ON_IPC_NETWORK_SDFORMAT_ACTION", "sd format",
     true, true, Always, DropOthers, NonNegative, OnError, What},
    {IPC_NETWORK_USBFORMAT_ACTION, "ON_IPC_NETWORK_USBFORMAT_ACTION", "usb format",
     true, true, Always, DropOthers, NonNegative, OnError, What},
    {IPC_NETWORK_TIMESETTING_SET, "ON_IPC_NETWORK_TIMESETTING_SET", "datetime",
     true, true, Always, DropOthers, NonNegative, OnError, What},
    {IPC_NETWORK_ROTATIONANGLE_SET, "ON_IPC_NETWORK_ROTATIONANGLE_SET", "rotation angle",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_LCDFREEZE_SET, "ON_IPC_NETWORK_LCDFREEZE_SET", "image at freeze",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_DIGITALZOOM_SET, "ON_IPC_NETWORK_DIGITALZOOM_SET", "digital zoom",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_WB_SET, "ON_IPC_NETWORK_WB_SET", "white balance",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_IMAGEMODE_SET, "ON_IPC_NETWORK_IMAGEMODE_SET", "image mode",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_IMAGEMASK_STATE_SET, "ON_IPC_NETWORK_IMAGEMASK_STATE_SET", "image mask state",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_IMAGEMASK_SET, "ON_IPC_NETWORK_IMAGEMASK_SET", "image mask",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_CONTOURCORRECT_SET, "ON_IPC_NETWORK_CONTOURCORRECT_SET", "contour correction",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_CONTRAST_SET, "ON_IPC_NETWORK_CONTRAST_SET", "contrast",
     true, true, Always, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_NDFILTER_SET, "ON_IPC_NETWORK_NDFILTER_SET", "nd filter",
     true, true, Always, DropOthers, NonNegative, OnError, What},
    {IPC_NETWORK_REBOOT_ACTION, "ON_IPC_NETWORK_REBOOT_ACTION", "reboot",
     true, true, Always, DropOthers, Zero, OnError, What},
    {IPC_NETWORK_AUTO_POWER_ON_SET, "ON_IPC_NETWORK_AUTO_POWER_ON_SET", "auto power on",
     false, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_SETTING_MENU_BUTTON_SET, "ON_IPC_NETWORK_SETTING_MENU_BUTTON_SET", "setting menu button",
     false, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_AUTO_LOCK_SET, "ON_IPC_NETWORK_AUTO_LOCK_SET", "auto lock",
     false, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_WOL_SET, "ON_IPC_NETWORK_WOL_SET", "wol setting",
     false, false, Always, DropOthers, Zero, Logged, What},
    {IPC_NETWORK_AUTO_LOCK_ACTION, "ON_IPC_NETWORK_AUTO_LOCK_ACTION", "auto lock state",
     true, false, OwnOnly, DropOthers, Zero, Logged, What},
    // Wake-on-LAN is carried out and never answered: the network service has no handler for it.
    {IPC_NETWORK_WOL_NOTIFY, "ON_IPC_NETWORK_WOL_NOTIFY", "wol",
     true, false, Never, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_MENU_ACTION, "ON_IPC_NETWORK_MENU_ACTION", "menu",
     false, false, SuccessToOwn, DropOthers, NonNegative, Logged, What},
    {IPC_NETWORK_ENTER_ACTION, "ON_IPC_NETWORK_ENTER_ACTION", "enter",
     false, false, SuccessToOwn, DropOthers, NonNegative, Logged, What},
};
const std::size_t kTraitsCount = sizeof(kTraits) / sizeof(kTraits[0]);

const stREPLY_TRAITS_t* traitsOf(int id)
{
    return findTraits(kTraits, kTraitsCount, id);
}

}  // namespace network_reply
