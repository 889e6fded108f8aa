// The hub's connecter to the serial service: its endpoint, its message map, its user-activity hook, its
// handlers on the request rows, and the hub's operations the rows end in.
#include "clSerialConnecter.h"

#include "AbstState.h"
#include "clScreenConnecter.h"
#include "connecterInstance.h"
#include "connecterMessage.h"
#include "hubMessageIds.h"
#include "connecterParts.h"
#include "serialRequests.h"
#include "zuvoMsgApi.h"
#include "zuvocamlink.h"

using serial_requests::eOPERATION;
using serial_requests::stCALL_t;

namespace {
// The one connecter of this process, null until getInstance() has made it. It is internal to this
// file, so other code can reach the connecter only through getInstance(), which passes this
// pointer on together with its mutex.
clSerialConnecter* s_pInstance = nullptr;
// Belongs to s_pInstance: reading or setting that pointer without this lock could let two first
// callers each make a connecter. The constructor of std::mutex is constexpr, so the lock is usable
// even by code that runs during static initialization.
std::mutex s_mtxInstance;

// Passed as a function to the code that answers requests, so the connecter is looked up when it is
// needed, not when the call is set up. getInstance itself has another function type, since it
// returns the derived class; this wrapper converts the result to the base pointer. The result can
// be null.
clSvcConnection* serialConnecter()
{
    return clSerialConnecter::getInstance();
}

// The function library, the camera link and the settings block.
class ClHubOperations : public serial_requests::ISerialOperations {
public:
    // Carries out one operation chosen beforehand from a request row. The operation selects the
    // call, numbers and word supply its arguments, and area receives what the callee reports
    // through its results pointer. The returned int is the callee's own status, passed on
    // unchanged, or -1 when the call is refused here.
    int perform(const stCALL_t& call, serial_requests::Results& area) override
    {
        // A call without numbers acts as if it had sent 0: Capture with an empty list becomes
        // actCapture(0). An operation for which 0 is a real choice therefore depends on the row to
        // insist on a number beforehand.
        const int value = call.numbers.empty() ? 0 : call.numbers[0];
        // Reads number i as the unsigned type the camera link takes, with 0 for one that was not
        // sent. A negative number wraps around: -1 becomes 4294967295 where unsigned int has 32
        // bits. The lambda holds call by reference and must not outlive this method.
        const auto word = [&call](std::size_t i) {
            return i < call.numbers.size() ? static_cast<unsigned int>(call.numbers[i]) : 0u;
        };
        // Cleared before the switch because many operations never touch results; values left from
        // an earlier call would otherwise look like the outcome of this one.
        area = {};
        // Points into the caller's area, so whatever a callee writes here is already in place when
        // perform returns. It is taken after the reset, and must stay so in case the reset
        // replaces the storage.
        unsigned int* results = area.data();
        // Each case returns, so there is no fall-through to watch for. There is no default on
        // purpose of checking: with -Wswitch the compiler names an enumerator that was added
        // without a case.
        switch (call.operation) {
        // Takes the text of the call, not its number. Which of the two an operation uses is fixed
        // case by case here, so the row that fills the call has to agree with it.
        case eOPERATION::Recording:
            return connecter_parts::library().actRecording(call.word);
        case eOPERATION::Capture:
            return connecter_parts::library().actCapture(value);
        case eOPERATION::Freeze:
            return connecter_parts::library().actFreeze(value);
        // Live and still rotation are separate operations with separate library calls. The
        // decision between them has been made by the time perform runs; nothing here looks at the
        // current state.
        case eOPERATION::RotationLive:
            return connecter_parts::library().setRotation(value);
        case eOPERATION::RotationStill:
            return connecter_parts::library().setRotationStill(value);
        case eOPERATION::LightingSwitch:
            return connecter_parts::library().actLightingSwitch(value);
        case eOPERATION::Antireflection:
            return connecter_parts::library().actAntireflection(value);
        case eOPERATION::Brightness:
            return connecter_parts::library().setBrightness(value);
        case eOPERATION::PowerOff:
            return connecter_parts::library().actPowerOff();
        case eOPERATION::SwitchInput:
            return connecter_parts::library().setSwitchInput(value);
        // Not to be confused with AutoLock below: this one ends in actAutoLock, that one in
        // setAutoLock, and both take the text.
        case eOPERATION::AutoLockState:
            return connecter_parts::library().actAutoLock(call.word);
        case eOPERATION::Resolution:
            return connecter_parts::library().setResolution(call.word);
        case eOPERATION::AspectRatio:
            return connecter_parts::library().setAspectRatio(value);
        case eOPERATION::FlickerMode:
            return connecter_parts::library().setFlickerMode(value);
        case eOPERATION::UsbMode:
            return connecter_parts::library().setUSBMode(value);
        case eOPERATION::AudioSwitching:
            return connecter_parts::library().setAudioSwitching(value);
        case eOPERATION::AudioVolume:
            return connecter_parts::library().setAudioVolume(value);
        // The second argument is fixed here, so a request can vary the volume only.
        case eOPERATION::OperationVolume:
            return connecter_parts::library().setOpeVolume(value, false);
        case eOPERATION::RecordingQuality:
            return connecter_parts::library().setRecordingQuality(value);
        case eOPERATION::VideoCompression:
            return connecter_parts::library().setVideoCompressionMethod(value);
        case eOPERATION::RecordMode:
            return connecter_parts::library().setRecordMode(value);
        case eOPERATION::TimeLapse:
            return connecter_parts::library().setTimeLapse(value);
        case eOPERATION::BacklightOff:
            return connecter_parts::library().setBacklightOffSetting(value);
        case eOPERATION::PowerSaving:
            return connecter_parts::library().setPowerSavingMode(value);
        case eOPERATION::Language:
            return connecter_parts::library().setLanguage(value);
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
        // One of the few library calls that get the results pointer as well; FactorySetting and
        // TimeSetting are the others. The remaining library calls report by their return value
        // alone.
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
            // The four numbers are indexed directly below, without the 0 that word() would supply,
            // so the exact count is a precondition. Three numbers would mean a read past the end
            // and five a malformed request; both end in -1 before the library is called.
            if (call.numbers.size() != 4) {
                return -1;
            }
            return connecter_parts::library().setImageMask(call.numbers[0], call.numbers[1], call.numbers[2],
                                                           call.numbers[3], call.word);
        // Zoom and Focus pass both the number and the text. A call that carries only text still
        // goes through, with 0 as its number.
        case eOPERATION::Zoom:
            return connecter_parts::library().actZoom(value, call.word);
        case eOPERATION::Focus:
            return connecter_parts::library().actFocus(value, call.word);
        // The operations that go to the camera link instead of the library take their numbers
        // through word(), so a missing one arrives as 0, and each of them can write to results.
        case eOPERATION::AeLock:
            return ClZuvoZodo::getInstance()->setAeLock(word(0), results);
        case eOPERATION::IsoGain:
            return ClZuvoZodo::getInstance()->setIsoGain(word(0), results);
        case eOPERATION::ExposureTime:
            return ClZuvoZodo::getInstance()->setExposureTime(word(0), results);
        case eOPERATION::EvCompensation:
            return ClZuvoZodo::getInstance()->setEvCompensation(word(0), results);
        case eOPERATION::SdFormat:
            return ClZuvoZodo::getInstance()->setFormat(word(0), results);
        case eOPERATION::SpecialAudioSetting:
            return connecter_parts::library().setSpecialAudioSetting();
        case eOPERATION::PartitionCheck:
            return ClZuvoZodo::getInstance()->setZuvoNandNfPartitionCheck(results);
        case eOPERATION::PartitionControl:
            return ClZuvoZodo::getInstance()->setZuvoNandNfPartitionControl(results);
        case eOPERATION::SystemReset:
            // A change still in the save's delay would be lost with the reset.
            connecter_parts::machine().flushCameraSetting();
            return ClZuvoZodo::getInstance()->setZuvoRequestSysteReset(results);
        case eOPERATION::BackFocusQuery:
            return ClZuvoZodo::getInstance()->getZuvoAdjustBackFocus(results);
        case eOPERATION::BackFocusAdjust:
            return ClZuvoZodo::getInstance()->setZuvoAdjustBackFocus(word(0), word(1), results);
        case eOPERATION::EepromWrite:
            return ClZuvoZodo::getInstance()->setZuvoEepromWrite(word(0), results);
        case eOPERATION::TiltQuery:
            return ClZuvoZodo::getInstance()->getZuvoTilt(results);
        case eOPERATION::TiltAdjust:
            // The first argument is constant and the numbers of the call follow it. With the
            // numbers 10 and 20 the call is setZuvoTilt(1, 10, 20, 0, results), the third number
            // being filled in as 0.
            return ClZuvoZodo::getInstance()->setZuvoTilt(1, word(0), word(1), word(2), results);
        case eOPERATION::FactorySetting:
            return connecter_parts::library().setFactorySetting(results);
        case eOPERATION::UsbFormat:
            return connecter_parts::library().formatUSBMemory();
        // The braces give the locals a scope of their own; without them the later case labels
        // would jump over initialized variables, which C++ rejects.
        case eOPERATION::UsbFormatNotice: {
            LOG_DEBUG("Format Success");
            // Serializes as an object with the members dest, src and "usb format", the last
            // holding an object with status "ok". The dest and src pair is the same kind of
            // envelope that checkRcvComAnalysis() tests on bodies coming from the serial side.
            const am::json::Json notice = {{"dest", "screen"}, {"src", "system"}, {"usb format", {{"status", "ok"}}}};
            stIPCHEADER_t record;
            // The notice leaves by the screen's connecter, not by the serial one that brought the
            // request. This may be the call that first connects it, and it gives null if that
            // fails.
            clSvcConnection* screen = clScreenConnecter::getInstance();
            // The order of the tests matters: the record must have been built before it is sent,
            // and the pointer must be tested before sender() is called through it. A failure of
            // any of the three gives the same log line and -1.
            if (!makeSystemMessage(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, am::json::dump(notice), record) ||
                screen == nullptr || screen->sender(&record) < 0) {
                LOG_ERROR_RUN("Failed sender");
                return -1;
            }
            return 0;
        }
        case eOPERATION::Profile: {
            // The document changes under its lock and is written at once.
            ClStateMachine& machine = connecter_parts::machine();
            // The text of the call is JSON here. It is parsed into a named object because the loop
            // walks its members in place; a temporary could be destroyed before the loop begins.
            const am::json::Json members = am::json::parse(call.word);
            // Each member replaces one profile value, and the saving waits until the loop is done:
            // three members mean three changes and one write. An empty object changes nothing but
            // is still saved.
            for (const auto& member : am::json::objectItems(members).items()) {
                machine.setProfileValue(member.key(), member.value());
            }
            // The status of the save becomes the status of the whole operation, so values already
            // changed in memory stay changed even when this reports a failure.
            return machine.saveProfile();
        }
        case eOPERATION::TimeSetting: {
            // Only the first blank separates the two parts; any later one stays in the second
            // part.
            const std::size_t blank = call.word.find(' ');
            // "a b c" is passed as "a" and "b c". Without a blank, substr(0, npos) gives the whole
            // text and the second part is empty. That case needs its own branch, because npos + 1
            // wraps to 0 and would pass the whole text a second time.
            return connecter_parts::library().setTimeSetting(call.word.substr(0, blank),
                                                             blank == std::string::npos ? "" : call.word.substr(blank + 1),
                                                             results);
        }
        }
        // Reached when the operation's value matches none of the cases, for example a number cast
        // to the enumeration. It is refused like any other failure.
        return -1;
    }

    // This and the queries below let the request rows see the hub's state through the interface,
    // without knowing the settings block. Values are read anew at each call and returned as
    // copies, so two calls in a row can differ.
    int32_t recordState() override { return connecter_parts::settings().iRecordState; }
    int currentStateId() override { return AbstState::currentStateId(); }
    bool currentStateExists() override { return AbstState::currentStateExists(); }
    bool inStandby() override
    {
        // Reads the instance pointer itself, unlike perform, which goes through
        // connecter_parts::machine(). A request that comes before there is a state machine is thus
        // answered with false, not with a null dereference.
        const ClStateMachine* machine = ClStateMachine::s_pInstance;
        return machine != nullptr && machine->inStandby();
    }
    int32_t rotationAngleSetting() override { return connecter_parts::settings().iRotationAngleState; }
    int32_t freezeState() override { return connecter_parts::settings().iFreezeState; }

    // The fixed order is state, start x, start y, width, height, and callers depend on the
    // position alone. A mask with state 1 at 100, 50 that is 300 wide and 200 high comes out as
    // {1, 100, 50, 300, 200}.
    std::array<int32_t, 5> imageMask() override
    {
        const stAllSettingValue_t& s = connecter_parts::settings();
        return {s.iMaskState, s.iMaskStateStartX, s.iMaskStateStartY, s.iMaskStateWidth, s.iMaskStateHeight};
    }
};

// The common path of the handlers made by SERIAL_HANDLER: the id finds the request's row, site
// tells the log which handler is speaking, serialConnecter supplies the way back for the reply,
// and operations does the work. Handlers therefore differ only in id and site.
int answer(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length)
{
    // Made on the first request and kept for the rest of the run; C++ guarantees that concurrent
    // first calls construct it once. The class adds no data members, so sharing one object carries
    // nothing over from one request to the next.
    static ClHubOperations operations;
    return serial_requests::answer(id, site, message, length, serialConnecter, operations);
}
}  // namespace

// The test id and the serial block 201 to 262, by id.
const stMSGHANDLER_t clSerialConnecter::s_msgMap[] = {
    {IPC_FROM_SERIAL_MESSAGE_TEST, ON_FROM_SERIAL_MESSAGE_TEST},
    {IPC_SERIAL_RECORDING_ACTION, ON_IPC_SERIAL_RECORDING_ACTION},
    {IPC_SERIAL_CAPTURE_ACTION, ON_IPC_SERIAL_CAPTURE_ACTION},
    {IPC_SERIAL_FREEZE_ACTION, ON_IPC_SERIAL_FREEZE_ACTION},
    {IPC_SERIAL_ROTATION_ACTION, ON_IPC_SERIAL_ROTATION_ACTION},
    {IPC_SERIAL_ZOOM_ACTION, ON_IPC_SERIAL_ZOOM_ACTION},
    {IPC_SERIAL_FOCUS_ACTION, ON_IPC_SERIAL_FOCUS_ACTION},
    {IPC_SERIAL_LIGHTINGSWITCH_ACTION, ON_IPC_SERIAL_LIGHTINGSWITCH_ACTION},
    {IPC_SERIAL_ANTIREFLECTION_ACTION, ON_IPC_SERIAL_ANTIREFLECTION_ACTION},
    {IPC_SERIAL_APATURE_SET, ON_IPC_SERIAL_APATURE_SET},
    {IPC_SERIAL_POWER_ACTION, ON_IPC_SERIAL_POWER_ACTION},
    {IPC_SERIAL_SWITCHINPUT_SET, ON_IPC_SERIAL_SWITCHINPUT_SET},
    {IPC_SERIAL_RESOLUTION_SET, ON_IPC_SERIAL_RESOLUTION_SET},
    {IPC_SERIAL_ASPECTRATIO_SET, ON_IPC_SERIAL_ASPECTRATIO_SET},
    {IPC_SERIAL_FLICKERMODE_SET, ON_IPC_SERIAL_FLICKERMODE_SET},
    {IPC_SERIAL_USBMODE_SET, ON_IPC_SERIAL_USBMODE_SET},
    {IPC_SERIAL_AUDIOSWITCHING_SET, ON_IPC_SERIAL_AUDIOSWITCHING_SET},
    {IPC_SERIAL_AUDIOVOLUME_SET, ON_IPC_SERIAL_AUDIOVOLUME_SET},
    {IPC_SERIAL_OPERATIONVOLUME_SET, ON_IPC_SERIAL_OPERATIONVOLUME_SET},
    {IPC_SERIAL_MOVIEQUALITY_SET, ON_IPC_SERIAL_MOVIEQUALITY_SET},
    {IPC_SERIAL_VIDEOCOMPRESSION_SET, ON_IPC_SERIAL_VIDEOCOMPRESSION_SET},
    {IPC_SERIAL_RECORDINGMODE_SET, ON_IPC_SERIAL_RECORDINGMODE_SET},
    {IPC_SERIAL_TIMELAPSETIME_SET, ON_IPC_SERIAL_TIMELAPSETIME_SET},
    {IPC_SERIAL_BACKLIGHTSETTING_SET, ON_IPC_SERIAL_BACKLIGHTSETTING_SET},
    {IPC_SERIAL_POWERSAVING_SET, ON_IPC_SERIAL_POWERSAVING_SET},
    {IPC_SERIAL_LANGUAGE_SET, ON_IPC_SERIAL_LANGUAGE_SET},
    {IPC_SERIAL_FACTORYVALUE_SET, ON_IPC_SERIAL_FACTORYVALUE_SET},
    {IPC_SERIAL_SDFORMAT_ACTION, ON_IPC_SERIAL_SDFORMAT_ACTION},
    {IPC_SERIAL_USBFORMAT_ACTION, ON_IPC_SERIAL_USBFORMAT_ACTION},
    {IPC_SERIAL_TIMESETTING_SET, ON_IPC_SERIAL_TIMESETTING_SET},
    {IPC_SERIAL_ROTATIONANGLE_SET, ON_IPC_SERIAL_ROTATIONANGLE_SET},
    {IPC_SERIAL_LCDFREEZE_SET, ON_IPC_SERIAL_LCDFREEZE_SET},
    {IPC_SERIAL_DIGITALZOOM_SET, ON_IPC_SERIAL_DIGITALZOOM_SET},
    {IPC_SERIAL_WB_SET, ON_IPC_SERIAL_WB_SET},
    {IPC_SERIAL_IMAGEMODE_SET, ON_IPC_SERIAL_IMAGEMODE_SET},
    {IPC_SERIAL_IMAGEMASK_STATE_SET, ON_IPC_SERIAL_IMAGEMASK_STATE_SET},
    {IPC_SERIAL_IMAGEMASK_SET, ON_IPC_SERIAL_IMAGEMASK_SET},
    {IPC_SERIAL_CONTOURCORRECT_SET, ON_IPC_SERIAL_CONTOURCORRECT_SET},
    {IPC_SERIAL_CONTRAST_SET, ON_IPC_SERIAL_CONTRAST_SET},
    {IPC_SERIAL_FACTORYINITIALIZE_SET, ON_IPC_SERIAL_FACTORYINITIALIZE_SET},
    {IPC_SERIAL_DEVICEID_SET, ON_IPC_SERIAL_DEVICEID_SET},
    {IPC_SERIAL_DESTINATION_SET, ON_IPC_SERIAL_DESTINATION_SET},
    {IPC_SERIAL_SERIAL_SET, ON_IPC_SERIAL_SERIAL_SET},
    {IPC_SERIAL_MACADDRESS_SET, ON_IPC_SERIAL_MACADDRESS_SET},
    {IPC_SERIAL_CREATEDAY_SET, ON_IPC_SERIAL_CREATEDAY_SET},
    {IPC_SERIAL_BACKFOCUS_SET, ON_IPC_SERIAL_BACKFOCUS_SET},
    {IPC_SERIAL_NDFILTER_SET, ON_IPC_SERIAL_NDFILTER_SET},
    {IPC_SERIAL_REBOOT_ACTION, ON_IPC_SERIAL_REBOOT_ACTION},
    {IPC_SERIAL_AE_SET, ON_IPC_SERIAL_AE_SET},
    {IPC_SERIAL_AUTO_POWER_ON_SET, ON_IPC_SERIAL_AUTO_POWER_ON_SET},
    {IPC_SERIAL_SHUTTERLIMIT_SET, ON_IPC_SERIAL_SHUTTERLIMIT_SET},
    {IPC_SERIAL_ISO_GAIN_SET, ON_IPC_SERIAL_ISO_GAIN_SET},
    {IPC_SERIAL_SHUTTER_SET, ON_IPC_SERIAL_SHUTTER_SET},
    {IPC_SERIAL_EV_COMPENSATION_SET, ON_IPC_SERIAL_EV_COMPENSATION_SET},
    {IPC_SERIAL_BACKFOCUS_GET, ON_IPC_SERIAL_BACKFOCUS_GET},
    {IPC_SERIAL_FOCUS_GET, ON_IPC_SERIAL_FOCUS_GET},
    {IPC_SERIAL_FOCUS_ADJUSTMENT, ON_IPC_SERIAL_FOCUS_ADJUSTMENT},
    {IPC_SERIAL_EEPROM_SET, ON_IPC_SERIAL_EEPROM_SET},
    {IPC_SERIAL_SETTING_MENU_BUTTON_SET, ON_IPC_SERIAL_SETTING_MENU_BUTTON_SET},
    {IPC_SERIAL_AUTO_LOCK_SET, ON_IPC_SERIAL_AUTO_LOCK_SET},
    {IPC_SERIAL_AUTO_LOCK_ACTION, ON_IPC_SERIAL_AUTO_LOCK_ACTION},
    {IPC_SERIAL_WOL_SET, ON_IPC_SERIAL_WOL_SET},
    {IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION, ON_IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION},
};
// Counts rows, not bytes: the test id and the 62 ids from 201 to 262 make 63. It follows the table
// when a row is added, but has to stay below it, where the array's bound is known.
const size_t clSerialConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clSerialConnecter* clSerialConnecter::getInstance()
{
    // The pointer and its mutex live in this file while the procedure for making and connecting
    // the object is shared. The text is what tells this connecter's failure apart from another's.
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clSerialConnecter class");
}

int clSerialConnecter::initialize(zmqpp::endpoint_t endpoint)
{
    // Driving the camera over RS-232 alone keeps it awake: every request restarts the auto power-off,
    // also one its handler then refuses.
    setRecvHook([](stIPCHEADER_t*) { connecter_parts::deviceInUse(); });
    // portward's requests carry their start deadlines: one that comes past it is answered "ERR3".
    setLateAnswer([](const stIPCHEADER_t& record) {
        // An id can be late without having a row, the test id being one that is not answered
        // through the rows. The null is passed on as null traits, so that row->traits is never
        // formed from a null row.
        const serial_requests::stSERIAL_ROW_t* row = serial_requests::rowOf(record.id);
        connecter_reply::answerLate(serial_requests::kPeer, row != nullptr ? &row->traits : nullptr, serialConnecter,
                                    record);
    });
    // Comes last because requests can arrive as soon as the connection exists. Connecting first
    // would leave a moment in which a request neither counted as activity nor got the late answer.
    return clSvcConnection::initialize(endpoint);
}

// Accepts a body only if it is addressed to "system" and comes from "serial". It judges these two
// members alone and leaves the rest of the body to others.
int clSerialConnecter::checkRcvComAnalysis(const am::json::Json& body)
{
    const am::json::Json& dest = am::json::member(body, "dest");
    const am::json::Json& src = am::json::member(body, "src");
    // The first failed test decides the text, and null means that all four passed. The type is
    // tested before the value, so a number in dest is reported as a wrong type and not as a wrong
    // name. With dest "system" and src "screen" the result is the fourth text and -1.
    const char* failure = !dest.is_string()   ? "dest is not string"
                          : dest != "system"  ? "dest is not \"system\""
                          : !src.is_string()  ? "src is not string"
                          : src != "serial"   ? "src is not \"serial\""
                                              : nullptr;
    if (failure != nullptr) {
        // The text is handed over as an argument to "%s", so it is never interpreted as a format.
        LOG_ERROR_RUN("%s", failure);
        return -1;
    }
    return 0;
}

// Written by hand because it does not go through answer(): it reads nothing from the record, sends
// no reply and reports success for any content.
int clSerialConnecter::ON_FROM_SERIAL_MESSAGE_TEST(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_FROM_SERIAL_MESSAGE_TEST");
    return 0;
}

namespace {

// The line is one client: the lines of all its handlers are one run site, so a flood across its words
// writes the first lines of a few texts and counts the rest, as a flood of one word does.
LogRun& serialHandlersRun()
{
    // Each handler puts the address of this object into its log site, so it must outlive every
    // request; a static local does. Making it local to a handler would give each id a count of its
    // own.
    static LogRun run;
    return run;
}

}  // namespace

// Each handler is its row of the serial requests; its log lines and its refusals' "detail" come from here,
// under its name, at its own line below.
#define SERIAL_HANDLER(ID)                                                                                    \
    int clSerialConnecter::ON_##ID(void* message, int length, void*, int)                                     \
    {                                                                                                         \
        return answer(ID, connecter_reader::stLOG_SITE_t{__PRETTY_FUNCTION__, __FILE__, __LINE__, &serialHandlersRun()}, \
                      message, length);                                                                       \
    }

// Expands to ON_IPC_SERIAL_RECORDING_ACTION, which calls answer() with
// IPC_SERIAL_RECORDING_ACTION, so the method's name and its id cannot drift apart. __LINE__ is the
// line of the invocation, which is why each handler keeps a line to itself. A further id needs a
// line here, a declaration in the class, a row in s_msgMap and a row in the serial requests.
SERIAL_HANDLER(IPC_SERIAL_RECORDING_ACTION)
SERIAL_HANDLER(IPC_SERIAL_CAPTURE_ACTION)
SERIAL_HANDLER(IPC_SERIAL_FREEZE_ACTION)
SERIAL_HANDLER(IPC_SERIAL_ROTATION_ACTION)
SERIAL_HANDLER(IPC_SERIAL_ZOOM_ACTION)
SERIAL_HANDLER(IPC_SERIAL_FOCUS_ACTION)
SERIAL_HANDLER(IPC_SERIAL_LIGHTINGSWITCH_ACTION)
SERIAL_HANDLER(IPC_SERIAL_ANTIREFLECTION_ACTION)
SERIAL_HANDLER(IPC_SERIAL_APATURE_SET)
SERIAL_HANDLER(IPC_SERIAL_POWER_ACTION)
SERIAL_HANDLER(IPC_SERIAL_SWITCHINPUT_SET)
SERIAL_HANDLER(IPC_SERIAL_RESOLUTION_SET)
SERIAL_HANDLER(IPC_SERIAL_ASPECTRATIO_SET)
SERIAL_HANDLER(IPC_SERIAL_FLICKERMODE_SET)
SERIAL_HANDLER(IPC_SERIAL_USBMODE_SET)
SERIAL_HANDLER(IPC_SERIAL_AUDIOSWITCHING_SET)
SERIAL_HANDLER(IPC_SERIAL_AUDIOVOLUME_SET)
SERIAL_HANDLER(IPC_SERIAL_OPERATIONVOLUME_SET)
SERIAL_HANDLER(IPC_SERIAL_MOVIEQUALITY_SET)
SERIAL_HANDLER(IPC_SERIAL_VIDEOCOMPRESSION_SET)
SERIAL_HANDLER(IPC_SERIAL_RECORDINGMODE_SET)
SERIAL_HANDLER(IPC_SERIAL_TIMELAPSETIME_SET)
SERIAL_HANDLER(IPC_SERIAL_BACKLIGHTSETTING_SET)
SERIAL_HANDLER(IPC_SERIAL_POWERSAVING_SET)
SERIAL_HANDLER(IPC_SERIAL_LANGUAGE_SET)
SERIAL_HANDLER(IPC_SERIAL_FACTORYVALUE_SET)
SERIAL_HANDLER(IPC_SERIAL_SDFORMAT_ACTION)
SERIAL_HANDLER(IPC_SERIAL_USBFORMAT_ACTION)
SERIAL_HANDLER(IPC_SERIAL_TIMESETTING_SET)
SERIAL_HANDLER(IPC_SERIAL_ROTATIONANGLE_SET)
SERIAL_HANDLER(IPC_SERIAL_LCDFREEZE_SET)
SERIAL_HANDLER(IPC_SERIAL_DIGITALZOOM_SET)
SERIAL_HANDLER(IPC_SERIAL_WB_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMODE_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMASK_STATE_SET)
SERIAL_HANDLER(IPC_SERIAL_IMAGEMASK_SET)
SERIAL_HANDLER(IPC_SERIAL_CONTOURCORRECT_SET)
SERIAL_HANDLER(IPC_SERIAL_CONTRAST_SET)
SERIAL_HANDLER(IPC_SERIAL_FACTORYINITIALIZE_SET)
SERIAL_HANDLER(IPC_SERIAL_DEVICEID_SET)
SERIAL_HANDLER(IPC_SERIAL_DESTINATION_SET)
SERIAL_HANDLER(IPC_SERIAL_SERIAL_SET)
SERIAL_HANDLER(IPC_SERIAL_MACADDRESS_SET)
SERIAL_HANDLER(IPC_SERIAL_CREATEDAY_SET)
SERIAL_HANDLER(IPC_SERIAL_BACKFOCUS_SET)
SERIAL_HANDLER(IPC_SERIAL_NDFILTER_SET)
SERIAL_HANDLER(IPC_SERIAL_REBOOT_ACTION)
SERIAL_HANDLER(IPC_SERIAL_AE_SET)
SERIAL_HANDLER(IPC_SERIAL_AUTO_POWER_ON_SET)
SERIAL_HANDLER(IPC_SERIAL_SHUTTERLIMIT_SET)
SERIAL_HANDLER(IPC_SERIAL_ISO_GAIN_SET)
SERIAL_HANDLER(IPC_SERIAL_SHUTTER_SET)
SERIAL_HANDLER(IPC_SERIAL_EV_COMPENSATION_SET)
SERIAL_HANDLER(IPC_SERIAL_BACKFOCUS_GET)
SERIAL_HANDLER(IPC_SERIAL_FOCUS_GET)
SERIAL_HANDLER(IPC_SERIAL_FOCUS_ADJUSTMENT)
SERIAL_HANDLER(IPC_SERIAL_EEPROM_SET)
SERIAL_HANDLER(IPC_SERIAL_SETTING_MENU_BUTTON_SET)
SERIAL_HANDLER(IPC_SERIAL_AUTO_LOCK_SET)
SERIAL_HANDLER(IPC_SERIAL_AUTO_LOCK_ACTION)
SERIAL_HANDLER(IPC_SERIAL_WOL_SET)
SERIAL_HANDLER(IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION)

#undef SERIAL_HANDLER
