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
constexpr auto NoTest = eCALL_TEST::None;
constexpr auto LogOnly = eCALL_TEST::LogOnly;
constexpr auto Both = eSENDER_LOG::Both;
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
const std::size_t kTraitsCount = sizeof(kTraits) / sizeof(kTraits[0]);

const stREPLY_TRAITS_t* traitsOf(int id)
{
    return findTraits(kTraits, kTraitsCount, id);
}

}  // namespace network_reply
