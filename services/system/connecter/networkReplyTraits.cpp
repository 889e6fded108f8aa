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
}  // namespace

// The busy rule of a handler that never refuses busy is DropOthers, unused.
const stREPLY_TRAITS_t kTraits[] = {
    // id, handler, command member,
    //     entry line, call test, gate, busy rule, success, "Failed sender", detail
    {IPC_NETWORK_RECORDING_ACTION, "ON_IPC_NETWORK_RECORDING_ACTION", "record",
     true, true, OwnOnly, DropOthers, NonNegative, false, What},
    {IPC_NETWORK_CAPTURE_ACTION, "ON_IPC_NETWORK_CAPTURE_ACTION", "still capture",
     true, true, OwnOnly, RefuseAll, NonNegative, true, What},
    {IPC_NETWORK_FREEZE_ACTION, "ON_IPC_NETWORK_FREEZE_ACTION", "freeze",
     true, true, OwnOnly, DropOthers, NonNegative, false, Message},
    {IPC_NETWORK_ROTATION_ACTION, "ON_IPC_NETWORK_ROTATION_ACTION", "rotation",
     true, true, OwnOnly, RefuseAll, NonNegative, true, What},
    {IPC_NETWORK_ZOOM_ACTION, "ON_IPC_NETWORK_ZOOM_ACTION", "zoom",
     true, true, OwnOnly, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_FOCUS_ACTION, "ON_IPC_NETWORK_FOCUS_ACTION", "focus",
     true, true, SuccessToOwn, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_LIGHTINGSWITCH_ACTION, "ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION", "light switch",
     true, true, OwnOnly, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_ANTIREFLECTION_ACTION, "ON_IPC_NETWORK_ANTIREFLECTION_ACTION", "antireflection",
     true, true, Always, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_APATURE_SET, "ON_IPC_NETWORK_APATURE_SET", "brightness",
     true, false, OwnOnly, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_POWER_ACTION, "ON_IPC_NETWORK_POWER_ACTION", "power",
     true, false, OwnOnly, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_SWITCHINPUT_SET, "ON_IPC_NETWORK_SWITCHINPUT_SET", "switch input",
     true, false, OwnOnly, DropOthers, Zero, true, What},
    {IPC_NETWORK_AUTO_LOCK_ACTION, "ON_IPC_NETWORK_AUTO_LOCK_ACTION", "auto lock state",
     true, false, OwnOnly, DropOthers, Zero, true, What},
    // Wake-on-LAN is carried out and never answered: the network service has no handler for it.
    {IPC_NETWORK_WOL_NOTIFY, "ON_IPC_NETWORK_WOL_NOTIFY", "wol",
     true, false, Never, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_MENU_ACTION, "ON_IPC_NETWORK_MENU_ACTION", "menu",
     false, false, SuccessToOwn, DropOthers, NonNegative, true, What},
    {IPC_NETWORK_ENTER_ACTION, "ON_IPC_NETWORK_ENTER_ACTION", "enter",
     false, false, SuccessToOwn, DropOthers, NonNegative, true, What},
};
const std::size_t kTraitsCount = sizeof(kTraits) / sizeof(kTraits[0]);

const stREPLY_TRAITS_t* traitsOf(int id)
{
    return findTraits(kTraits, kTraitsCount, id);
}

}  // namespace network_reply
