// The network connecter's reply envelope as data: its peer and one row of choices per answering handler.
#include "networkReplyTraits.h"

#include "networkMessageIds.h"

namespace network_reply {

using namespace connecter_reply;

// A caught refusal's "error message" line carries the refusal's own text, the setting handlers' rule,
// for every network handler: the action handlers' parse error text would be empty there, the line
// then telling nothing of why the request was refused.
const stREPLY_PEER_t kPeer = {"network", "addr", eCAUGHT_TEXT::Description};

namespace {
// The short names keep a kTraits row to two lines, and they share one scope, so each has to be
// unique across all the enums. In the table this gate covers the setting rows except brightness
// and switch input, and also antireflection, both formats and the reboot.
constexpr auto Always = eREPLY_GATE::Always;
// Chosen by three rows: focus, menu and enter. Their gate differs from that of the other key-like
// actions such as zoom, so a new action row should not be copied from them without checking this
// column.
constexpr auto SuccessToOwn = eREPLY_GATE::SuccessToOwn;
// The gate of the device actions, from recording to light switch except focus, and of brightness,
// power, switch input and auto lock state. It stands in the same column as Always, so swapping the
// two compiles and changes who is answered.
constexpr auto OwnOnly = eREPLY_GATE::OwnOnly;
// Used by the wake-on-LAN row alone. The name belongs to the reply gate; the sender log has an
// enumerator called Never as well, which therefore needs another short name below.
constexpr auto Never = eREPLY_GATE::Never;
// Only still capture and rotation choose this rule, so they are the two handlers for which a busy
// refusal concerns every sender.
constexpr auto RefuseAll = eBUSY_RULE::RefuseAll;
// Also the filler for handlers that never refuse busy, so finding it in a row does not prove that
// the handler has a busy case.
constexpr auto DropOthers = eBUSY_RULE::DropOthers;
// The two success tests part on a positive result: 1 is a failure under Zero and a success under
// NonNegative, while 0 passes both and -1 fails both. Rows using Zero include resolution to
// compression method, switch input, reboot and both auto lock rows.
constexpr auto Zero = eSUCCESS_TEST::Zero;
// For operations where a result above 0 is no failure. Neighbouring settings can differ:
// compression method uses Zero, but recording mode, the next row, uses this test, so the column
// has to be picked from the operation's own return values.
constexpr auto NonNegative = eSUCCESS_TEST::NonNegative;
// The detail choice of every row except freeze.
constexpr auto What = eDETAIL::What;
// Chosen by the freeze row alone. It is separate from the caught text in kPeer, which holds for
// the whole connecter and not for one row.
constexpr auto Message = eDETAIL::Message;
// Found from brightness to timelapse time and again from auto power on to the end of the table.
// Named NoTest because a bare None would not tell which column it belongs to.
constexpr auto NoTest = eCALL_TEST::None;
// Found in the first eight rows, recording to antireflection, and from power saving mode to
// reboot.
constexpr auto LogOnly = eCALL_TEST::LogOnly;
// The usual choice; the exceptions are the rows with FailureOnly or Silent.
constexpr auto Both = eSENDER_LOG::Both;
// Taken by factory value, both formats, datetime, nd filter and reboot.
constexpr auto FailureOnly = eSENDER_LOG::FailureOnly;
// This is eSENDER_LOG::Never under another name, since a second constant called Never in this
// scope would not compile. Recording and freeze are the rows that use it.
constexpr auto Silent = eSENDER_LOG::Never;
}  // namespace

// The busy rule of a handler that never refuses busy is DropOthers, unused.
const stREPLY_TRAITS_t kTraits[] = {
    // id, handler, command member,
    //     entry line, call test, gate, busy rule, success, "Failed sender", detail
    {IPC_NETWORK_RECORDING_ACTION, "ON_IPC_NETWORK_RECORDING_ACTION", "record",
     true, LogOnly, OwnOnly, DropOthers, NonNegative, Silent, What},
    {IPC_NETWORK_CAPTURE_ACTION, "ON_IPC_NETWORK_CAPTURE_ACTION", "still capture",
     true, LogOnly, OwnOnly, RefuseAll, NonNegative, Both, What},
    {IPC_NETWORK_FREEZE_ACTION, "ON_IPC_NETWORK_FREEZE_ACTION", "freeze",
     true, LogOnly, OwnOnly, DropOthers, NonNegative, Silent, Message},
    {IPC_NETWORK_ROTATION_ACTION, "ON_IPC_NETWORK_ROTATION_ACTION", "rotation",
     true, LogOnly, OwnOnly, RefuseAll, NonNegative, Both, What},
    {IPC_NETWORK_ZOOM_ACTION, "ON_IPC_NETWORK_ZOOM_ACTION", "zoom",
     true, LogOnly, OwnOnly, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_FOCUS_ACTION, "ON_IPC_NETWORK_FOCUS_ACTION", "focus",
     true, LogOnly, SuccessToOwn, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_LIGHTINGSWITCH_ACTION, "ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION", "light switch",
     true, LogOnly, OwnOnly, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_ANTIREFLECTION_ACTION, "ON_IPC_NETWORK_ANTIREFLECTION_ACTION", "antireflection",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_APATURE_SET, "ON_IPC_NETWORK_APATURE_SET", "brightness",
     true, NoTest, OwnOnly, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_POWER_ACTION, "ON_IPC_NETWORK_POWER_ACTION", "power",
     true, NoTest, OwnOnly, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_SWITCHINPUT_SET, "ON_IPC_NETWORK_SWITCHINPUT_SET", "switch input",
     true, NoTest, OwnOnly, DropOthers, Zero, Both, What},
    // Setting requests: every sender is answered.
    {IPC_NETWORK_RESOLUTION_SET, "ON_IPC_NETWORK_RESOLUTION_SET", "resolution",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_ASPECTRATIO_SET, "ON_IPC_NETWORK_ASPECTRATIO_SET", "aspect ratio",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_FLICKERMODE_SET, "ON_IPC_NETWORK_FLICKERMODE_SET", "flicker mode",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_USBMODE_SET, "ON_IPC_NETWORK_USBMODE_SET", "usb mode",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_AUDIOSWITCHING_SET, "ON_IPC_NETWORK_AUDIOSWITCHING_SET", "audio switching",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_AUDIOVOLUME_SET, "ON_IPC_NETWORK_AUDIOVOLUME_SET", "audio volume",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_OPERATIONVOLUME_SET, "ON_IPC_NETWORK_OPERATIONVOLUME_SET", "sound volume",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_MOVIEQUALITY_SET, "ON_IPC_NETWORK_MOVIEQUALITY_SET", "recording quality",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_VIDEOCOMPRESSION_SET, "ON_IPC_NETWORK_VIDEOCOMPRESSION_SET", "compression method",
     true, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_RECORDINGMODE_SET, "ON_IPC_NETWORK_RECORDINGMODE_SET", "recording mode",
     true, NoTest, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_TIMELAPSETIME_SET, "ON_IPC_NETWORK_TIMELAPSETIME_SET", "timelapse time",
     true, NoTest, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_POWERSAVING_SET, "ON_IPC_NETWORK_POWERSAVING_SET", "power saving mode",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_FACTORYVALUE_SET, "ON_IPC_NETWORK_FACTORYVALUE_SET", "factory value",
     true, LogOnly, Always, DropOthers, NonNegative, FailureOnly, What},
    {IPC_NETWORK_SDFORMAT_ACTION, "ON_IPC_NETWORK_SDFORMAT_ACTION", "sd format",
     true, LogOnly, Always, DropOthers, NonNegative, FailureOnly, What},
    {IPC_NETWORK_USBFORMAT_ACTION, "ON_IPC_NETWORK_USBFORMAT_ACTION", "usb format",
     true, LogOnly, Always, DropOthers, NonNegative, FailureOnly, What},
    {IPC_NETWORK_TIMESETTING_SET, "ON_IPC_NETWORK_TIMESETTING_SET", "datetime",
     true, LogOnly, Always, DropOthers, NonNegative, FailureOnly, What},
    {IPC_NETWORK_ROTATIONANGLE_SET, "ON_IPC_NETWORK_ROTATIONANGLE_SET", "rotation angle",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_LCDFREEZE_SET, "ON_IPC_NETWORK_LCDFREEZE_SET", "image at freeze",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_DIGITALZOOM_SET, "ON_IPC_NETWORK_DIGITALZOOM_SET", "digital zoom",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_WB_SET, "ON_IPC_NETWORK_WB_SET", "white balance",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_IMAGEMODE_SET, "ON_IPC_NETWORK_IMAGEMODE_SET", "image mode",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_IMAGEMASK_STATE_SET, "ON_IPC_NETWORK_IMAGEMASK_STATE_SET", "image mask state",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_IMAGEMASK_SET, "ON_IPC_NETWORK_IMAGEMASK_SET", "image mask",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_CONTOURCORRECT_SET, "ON_IPC_NETWORK_CONTOURCORRECT_SET", "contour correction",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_CONTRAST_SET, "ON_IPC_NETWORK_CONTRAST_SET", "contrast",
     true, LogOnly, Always, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_NDFILTER_SET, "ON_IPC_NETWORK_NDFILTER_SET", "nd filter",
     true, LogOnly, Always, DropOthers, NonNegative, FailureOnly, What},
    {IPC_NETWORK_REBOOT_ACTION, "ON_IPC_NETWORK_REBOOT_ACTION", "reboot",
     true, LogOnly, Always, DropOthers, Zero, FailureOnly, What},
    {IPC_NETWORK_AUTO_POWER_ON_SET, "ON_IPC_NETWORK_AUTO_POWER_ON_SET", "auto power on",
     false, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_SETTING_MENU_BUTTON_SET, "ON_IPC_NETWORK_SETTING_MENU_BUTTON_SET", "setting menu button",
     false, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_AUTO_LOCK_SET, "ON_IPC_NETWORK_AUTO_LOCK_SET", "auto lock",
     false, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_WOL_SET, "ON_IPC_NETWORK_WOL_SET", "wol setting",
     false, NoTest, Always, DropOthers, Zero, Both, What},
    {IPC_NETWORK_AUTO_LOCK_ACTION, "ON_IPC_NETWORK_AUTO_LOCK_ACTION", "auto lock state",
     true, NoTest, OwnOnly, DropOthers, Zero, Both, What},
    // Wake-on-LAN is carried out and never answered: the network service has no handler for it.
    {IPC_NETWORK_WOL_NOTIFY, "ON_IPC_NETWORK_WOL_NOTIFY", "wol",
     true, NoTest, Never, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_MENU_ACTION, "ON_IPC_NETWORK_MENU_ACTION", "menu",
     false, NoTest, SuccessToOwn, DropOthers, NonNegative, Both, What},
    {IPC_NETWORK_ENTER_ACTION, "ON_IPC_NETWORK_ENTER_ACTION", "enter",
     false, NoTest, SuccessToOwn, DropOthers, NonNegative, Both, What},
};
// The count must be taken here, where the array's initialiser is visible: the header declares
// kTraits without a size, and sizeof on that incomplete type does not compile. It follows the
// table by itself when a row is added or removed. The header's extern declarations also give these
// constants external linkage, which a namespace-scope const lacks by default.
const std::size_t kTraitsCount = sizeof(kTraits) / sizeof(kTraits[0]);

// Callers have to test the result before using it, because a message without a row is a normal
// outcome. The row belongs to the static table, so it must not be freed.
const stREPLY_TRAITS_t* traitsOf(int id)
{
    // No id is listed twice in kTraits, so the order of the rows has no influence on which one is
    // found. Keep it so when adding a handler.
    return findTraits(kTraits, kTraitsCount, id);
}

}  // namespace network_reply
