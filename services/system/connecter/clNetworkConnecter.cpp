// The hub's connecter to the network service: its endpoint, its message map, the shared handler steps, the
// playback commands it only logs and the Wake-on-LAN notice.
#include "clNetworkConnecter.h"

#include "AbstState.h"
#include "stateIds.h"
#include "connecterInstance.h"
#include "connecterMessage.h"
#include "connecterParts.h"
#include "hubMessageIds.h"
#include "networkHandlerSteps.h"
#include "networkMessageIds.h"
#include "networkReplyTraits.h"

using connecter_reply::ClReplyEnvelope;

namespace {
// Routes the network service's messages to their handlers and holds the steps those handlers
// share. A handler passes its work to answer, which finds the reply traits of the message id,
// builds a reply envelope and runs the work only if the request may be served at present;
// otherwise the envelope reports busy. That decision rests on the kind of request, the current
// state id and whether the state machine is in standby. Answers that come later use the same
// traits and the same connecter, through a callback set in the constructor.
clNetworkConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;

// Gives the connecter as its base type. The envelope and the late answer receive this function
// instead of a pointer, so the instance is looked up when they call it and need not exist
// beforehand.
clSvcConnection* networkConnecter()
{
    return clNetworkConnecter::getInstance();
}
}  // namespace

// Pairs each message id with its static handler. A new message needs a row here and, if its
// handler uses network_steps::answer, reply traits for the same id; without them answer logs an
// error and gives -1.
const stMSGHANDLER_t clNetworkConnecter::s_msgMap[] = {
    {IPC_FROM_NETWORK_MESSAGE_TEST, ON_FROM_NETWORK_MESSAGE_TEST},
    {IPC_NETWORK_RECORDING_ACTION, ON_IPC_NETWORK_RECORDING_ACTION},
    {IPC_NETWORK_CAPTURE_ACTION, ON_IPC_NETWORK_CAPTURE_ACTION},
    {IPC_NETWORK_FREEZE_ACTION, ON_IPC_NETWORK_FREEZE_ACTION},
    {IPC_NETWORK_ROTATION_ACTION, ON_IPC_NETWORK_ROTATION_ACTION},
    {IPC_NETWORK_ZOOM_ACTION, ON_IPC_NETWORK_ZOOM_ACTION},
    {IPC_NETWORK_FOCUS_ACTION, ON_IPC_NETWORK_FOCUS_ACTION},
    {IPC_NETWORK_LIGHTINGSWITCH_ACTION, ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION},
    {IPC_NETWORK_ANTIREFLECTION_ACTION, ON_IPC_NETWORK_ANTIREFLECTION_ACTION},
    {IPC_NETWORK_APATURE_SET, ON_IPC_NETWORK_APATURE_SET},
    {IPC_NETWORK_POWER_ACTION, ON_IPC_NETWORK_POWER_ACTION},
    {IPC_NETWORK_SWITCHINPUT_SET, ON_IPC_NETWORK_SWITCHINPUT_SET},
    {IPC_NETWORK_PLAYMEDIA_SET, ON_IPC_NETWORK_PLAYMEDIA_SET},
    {IPC_NETWORK_PLAYPARAM_SET, ON_IPC_NETWORK_PLAYPARAM_SET},
    {IPC_NETWORK_REPEATMODE_SET, ON_IPC_NETWORK_REPEATMODE_SET},
    {IPC_NETWORK_PLAY_ACTION, ON_IPC_NETWORK_PLAY_ACTION},
    {IPC_NETWORK_PAUSE_ACTION, ON_IPC_NETWORK_PAUSE_ACTION},
    {IPC_NETWORK_FASTFORWARD_ACTION, ON_IPC_NETWORK_FASTFORWARD_ACTION},
    {IPC_NETWORK_REWIND_ACTION, ON_IPC_NETWORK_REWIND_ACTION},
    {IPC_NETWORK_PLAYPOINT_SET, ON_IPC_NETWORK_PLAYPOINT_SET},
    {IPC_NETWORK_STOP_ACTION, ON_IPC_NETWORK_STOP_ACTION},
    {IPC_NETWORK_FINISH_ACTION, ON_IPC_NETWORK_FINISH_ACTION},
    {IPC_NETWORK_EXIT_ACTION, ON_IPC_NETWORK_EXIT_ACTION},
    {IPC_NETWORK_VOLUME_SET, ON_IPC_NETWORK_VOLUME_SET},
    {IPC_NETWORK_DELETE_ACTION, ON_IPC_NETWORK_DELETE_ACTION},
    {IPC_NETWORK_RESOLUTION_SET, ON_IPC_NETWORK_RESOLUTION_SET},
    {IPC_NETWORK_ASPECTRATIO_SET, ON_IPC_NETWORK_ASPECTRATIO_SET},
    {IPC_NETWORK_FLICKERMODE_SET, ON_IPC_NETWORK_FLICKERMODE_SET},
    {IPC_NETWORK_USBMODE_SET, ON_IPC_NETWORK_USBMODE_SET},
    {IPC_NETWORK_AUDIOSWITCHING_SET, ON_IPC_NETWORK_AUDIOSWITCHING_SET},
    {IPC_NETWORK_AUDIOVOLUME_SET, ON_IPC_NETWORK_AUDIOVOLUME_SET},
    {IPC_NETWORK_OPERATIONVOLUME_SET, ON_IPC_NETWORK_OPERATIONVOLUME_SET},
    {IPC_NETWORK_MOVIEQUALITY_SET, ON_IPC_NETWORK_MOVIEQUALITY_SET},
    {IPC_NETWORK_VIDEOCOMPRESSION_SET, ON_IPC_NETWORK_VIDEOCOMPRESSION_SET},
    {IPC_NETWORK_RECORDINGMODE_SET, ON_IPC_NETWORK_RECORDINGMODE_SET},
    {IPC_NETWORK_TIMELAPSETIME_SET, ON_IPC_NETWORK_TIMELAPSETIME_SET},
    {IPC_NETWORK_POWERSAVING_SET, ON_IPC_NETWORK_POWERSAVING_SET},
    {IPC_NETWORK_FACTORYVALUE_SET, ON_IPC_NETWORK_FACTORYVALUE_SET},
    {IPC_NETWORK_SDFORMAT_ACTION, ON_IPC_NETWORK_SDFORMAT_ACTION},
    {IPC_NETWORK_USBFORMAT_ACTION, ON_IPC_NETWORK_USBFORMAT_ACTION},
    {IPC_NETWORK_TIMESETTING_SET, ON_IPC_NETWORK_TIMESETTING_SET},
    {IPC_NETWORK_ROTATIONANGLE_SET, ON_IPC_NETWORK_ROTATIONANGLE_SET},
    {IPC_NETWORK_LCDFREEZE_SET, ON_IPC_NETWORK_LCDFREEZE_SET},
    {IPC_NETWORK_DIGITALZOOM_SET, ON_IPC_NETWORK_DIGITALZOOM_SET},
    {IPC_NETWORK_WB_SET, ON_IPC_NETWORK_WB_SET},
    {IPC_NETWORK_IMAGEMODE_SET, ON_IPC_NETWORK_IMAGEMODE_SET},
    {IPC_NETWORK_IMAGEMASK_STATE_SET, ON_IPC_NETWORK_IMAGEMASK_STATE_SET},
    {IPC_NETWORK_IMAGEMASK_SET, ON_IPC_NETWORK_IMAGEMASK_SET},
    {IPC_NETWORK_CONTOURCORRECT_SET, ON_IPC_NETWORK_CONTOURCORRECT_SET},
    {IPC_NETWORK_CONTRAST_SET, ON_IPC_NETWORK_CONTRAST_SET},
    {IPC_NETWORK_NDFILTER_SET, ON_IPC_NETWORK_NDFILTER_SET},
    {IPC_NETWORK_REBOOT_ACTION, ON_IPC_NETWORK_REBOOT_ACTION},
    {IPC_NETWORK_AUTO_POWER_ON_SET, ON_IPC_NETWORK_AUTO_POWER_ON_SET},
    {IPC_NETWORK_SETTING_MENU_BUTTON_SET, ON_IPC_NETWORK_SETTING_MENU_BUTTON_SET},
    {IPC_NETWORK_AUTO_LOCK_SET, ON_IPC_NETWORK_AUTO_LOCK_SET},
    {IPC_NETWORK_WOL_SET, ON_IPC_NETWORK_WOL_SET},
    {IPC_NETWORK_AUTO_LOCK_ACTION, ON_IPC_NETWORK_AUTO_LOCK_ACTION},
    {IPC_NETWORK_WOL_NOTIFY, ON_IPC_NETWORK_WOL_NOTIFY},
    {IPC_NETWORK_MENU_ACTION, ON_IPC_NETWORK_MENU_ACTION},
    {IPC_NETWORK_ENTER_ACTION, ON_IPC_NETWORK_ENTER_ACTION},
};
// Computed next to the rows, where the array's bound is known, so the size follows when a row is
// added or removed.
const size_t clNetworkConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clNetworkConnecter::clNetworkConnecter()
{
    // The callback finds the traits again from the id in the record, so the record must still
    // carry the id of the original request. Passing networkConnecter as a function also means that
    // getInstance is not called while the object is still being constructed.
    setLateAnswer([](const stIPCHEADER_t& record) {
        connecter_reply::answerLate(network_reply::kPeer, network_reply::traitsOf(record.id), networkConnecter, record);
    });
}

clNetworkConnecter* clNetworkConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clNetworkConnecter class");
}

// --- Shared handler steps ---

namespace {

// The remote's keys that are the region choice's arrows and enter.
bool navigatesTheRegionChoice(int id)
{
    // A key added to the region choice has to be listed here, otherwise kindOf classes it as an
    // ordinary request.
    return id == IPC_NETWORK_RECORDING_ACTION || id == IPC_NETWORK_CAPTURE_ACTION || id == IPC_NETWORK_FREEZE_ACTION ||
           id == IPC_NETWORK_ROTATION_ACTION || id == IPC_NETWORK_ENTER_ACTION;
}

eREQUEST_KIND kindOf(int id, const ClReplyEnvelope& envelope)
{
    // Power and wake are decided by the id alone, whoever sent the message. For the navigation
    // keys the sender counts too: a capture action from outside is a ChoiceKey, while the same
    // action from the device's own service is Other.
    if (id == IPC_NETWORK_POWER_ACTION) {
        return eREQUEST_KIND::PowerOff;
    }
    if (id == IPC_NETWORK_WOL_NOTIFY) {
        return eREQUEST_KIND::Wake;
    }
    return !envelope.fromOwnService() && navigatesTheRegionChoice(id) ? eREQUEST_KIND::ChoiceKey
                                                                       : eREQUEST_KIND::Other;
}

bool served(int id, const ClReplyEnvelope& envelope)
{
    // The instance pointer is read directly and may be null. With no state machine the request is
    // judged as not in standby, and the state id still takes part in the decision.
    const ClStateMachine* machine = ClStateMachine::s_pInstance;
    return servesRequest(kindOf(id, envelope), network_steps::stateId(), machine != nullptr && machine->inStandby());
}

}  // namespace

namespace network_steps {

int answer(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length,
           const ClReplyEnvelope::Work& work)
{
    const connecter_reply::stREPLY_TRAITS_t* traits = network_reply::traitsOf(id);
    // Without traits no envelope can be built, so this path ends before the message is read, with
    // a log entry at the handler's own place and -1.
    if (traits == nullptr) {
        logError(site.function, site.file, site.line, "No reply traits for message %d", id);
        return -1;
    }
    ClReplyEnvelope envelope(network_reply::kPeer, *traits, site, networkConnecter);
    // The check runs inside the envelope so that a refused request can still be reported as busy
    // through it. The work is captured by reference, not copied, so it must be called before run
    // returns and must not be kept for later.
    return envelope.run(message, length, [id, &work](ClReplyEnvelope& env) {
        return served(id, env) ? work(env) : env.busy(__LINE__);
    });
}

int stateId()
{
    return AbstState::currentStateId();
}

// Lets a handler tell that there is no state at all, a case it cannot read from the number that
// stateId gives.
bool noCurrentState()
{
    return !AbstState::currentStateExists();
}

void userActivity()
{
    connecter_parts::deviceInUse();
}

void notifyScreen(const ClReplyEnvelope& envelope, int line, int id, const Json& body)
{
    // A failed send is reported through the envelope under the caller's line number and is not
    // returned, so the handler goes on and cannot tell that the screen missed the notice.
    if (sendToService("screen", id, body) < 0) {
        envelope.error(line, "Failed sender");
    }
}

void navigationKey(const ClReplyEnvelope& envelope, int line, const char* direction)
{
    // The direction is passed on unchanged as the value of the key notice; it is not checked here,
    // so the caller must use a word that the screen knows.
    notifyScreen(envelope, line, IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY,
                 Json{{"dest", "screen"}, {"src", "system"}, {"operation key notify", direction}});
}

void refusedOnScreen(const ClReplyEnvelope& envelope, int line, const char* key)
{
    // The key names the member that holds the refusal. With the key "zoom" the body has, besides
    // dest and src, a member zoom whose result is empty and whose status is ng.
    notifyScreen(envelope, line, IPC_SYSTEM_SCREEN_STATUS_NOTIFY,
                 Json{{"dest", "screen"}, {"src", "system"}, {key, Json{{"result", ""}, {"status", "ng"}}}});
}

bool screenNavigates()
{
    const stAllSettingValue_t& s = settings();
    // Any one of the three conditions is enough: an open menu, or one of the two input states, 6
    // or 10. The settings are read on each call, so the answer can change between two keys.
    return s.iMenuDisplayState == 1 || s.iSwitchInputState == 6 || s.iSwitchInputState == 10;
}

bool comparisonShown()
{
    // The state is read once into a local, so both comparisons see the same value even if the
    // setting changes meanwhile.
    const int32_t compare = settings().iComparePictureState;
    return compare == 1 || compare == 2;
}

}  // namespace network_steps

// --- Messages the hub takes and only logs ---

#define NETWORK_LOG_ONLY(NAME)                                      \
    int clNetworkConnecter::NAME(void*, int, void*, int)            \
    {                                                               \
        logDebug(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Called %s", #NAME); \
        return 0;                                                   \
    }

// Each line expands to a complete handler that logs its own name and gives 0. No envelope is
// opened, so neither the state nor standby is checked and no reply is built here. A message that
// gets real work must leave this list, or its handler would be defined twice; its row in the map
// can stay.
NETWORK_LOG_ONLY(ON_FROM_NETWORK_MESSAGE_TEST)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_PLAYMEDIA_SET)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_PLAYPARAM_SET)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_REPEATMODE_SET)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_PLAY_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_PAUSE_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_FASTFORWARD_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_REWIND_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_PLAYPOINT_SET)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_STOP_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_FINISH_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_EXIT_ACTION)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_VOLUME_SET)
NETWORK_LOG_ONLY(ON_IPC_NETWORK_DELETE_ACTION)

#undef NETWORK_LOG_ONLY

// --- Wake-on-LAN ---

// A Wake-on-LAN packet reached the network service: the device goes to standby. Never answered.
int clNetworkConnecter::ON_IPC_NETWORK_WOL_NOTIFY(void* message, int length, void*, int)
{
    // The notice goes through answer like a request, so it is classed as Wake and can be turned
    // away as busy before the work below runs.
    return network_steps::answer(IPC_NETWORK_WOL_NOTIFY, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        if (!env.command().is_string()) {
            env.irregular(__LINE__);
        }
        // The library object comes in as a parameter of the inner function, so actPowerOff is
        // called only through withLibrary; check then receives the outcome, with the texts for a
        // failure.
        env.check(__LINE__, network_steps::withLibrary([](ClZuvoFunctionExecution& fe) { return fe.actPowerOff(); }),
                  "Failed restart", "Failed restart");
        return env.succeed();
    });
}
