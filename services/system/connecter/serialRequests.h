// The serial service's requests to the hub as data: one row per handler with its choices in the reply
// envelope, the step that reads its command member, the operation it ends in and its failure texts. The
// operations are reached through an interface, the hub's own or a recording fake.
#pragma once

#include "connecterReply.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serial_requests {

using connecter_reply::ClReplyEnvelope;
using Json = am::json::Json;

// Replies go to "serial"; the client is named by "port".
extern const connecter_reply::stREPLY_PEER_t kPeer;

// The operations a serial request ends in.
enum class eOPERATION {
    // Camera actions: requests to the states, or at once.
    Recording,         // word "start", "stop" or "action"
    Capture,           // number 0 the medium, 1 the internal memory
    Freeze,            // number 1 freeze, 0 release, -1 toggle
    RotationLive,      // number the angle, -1 the next step
    RotationStill,     // the same for the still being played back
    LightingSwitch,    // number 1 on, 0 off, others toggle
    Antireflection,    // the same
    Brightness,        // number the level, -1 one up, -2 one down
    PowerOff,
    SwitchInput,       // number an input code
    AutoLockState,     // word passed on
    // Picture, audio, recording and system settings.
    Resolution,        // word
    AspectRatio,
    FlickerMode,
    UsbMode,
    AudioSwitching,
    AudioVolume,
    OperationVolume,
    RecordingQuality,
    VideoCompression,
    RecordMode,
    TimeLapse,
    BacklightOff,
    PowerSaving,
    Language,
    RotationAngle,
    LcdFreeze,
    DigitalZoom,
    WhiteBalance,
    ImageMode,
    ContourCorrect,
    Contrast,
    NdFilter,
    AutoPowerOn,
    ShutterLimit,
    SettingMenuButton,
    AutoLock,
    Wol,
    ImageMask,  // numbers x, y, width, height; word "on" or "off"
    Zoom,       // number the value, word the mode
    Focus,      // the same
    AeLock,     // number 1 locked, 0 unlocked
    IsoGain,    // number passed through as the unsigned parameter
    ExposureTime,
    EvCompensation,
    SdFormat,
    SpecialAudioSetting,
    PartitionCheck,    // set command: refused (first result word not 0) when the partition is missing
    PartitionControl,
    SystemReset,       // a pending save of the camera settings is written first
    BackFocusQuery,    // the four result words
    BackFocusAdjust,   // numbers param1, param2
    EepromWrite,       // number the byte
    TiltQuery,         // the four result words
    TiltAdjust,        // numbers AF area, size, position (32-bit words)
    FactorySetting,
    UsbFormat,
    UsbFormatNotice,   // the screen told the USB memory is formatted
    TimeSetting,       // word "yyyyMMdd hhmmss"
    Profile,           // word: the members of the profile to set as JSON text (an empty object: none)
};

// The four result words of a camera-link answer.
using Results = std::array<uint32_t, 4>;

// One call of an operation with the numbers and the word it takes.
struct stCALL_t {
    eOPERATION operation;
    std::vector<int> numbers;
    std::string word;
};

// What the serial handlers reach of the hub.
class ISerialOperations {
public:
    virtual ~ISerialOperations() = default;
    // The operation's result: negative when it failed. results: zeroed, then the camera-link answer's
    // result words where the operation has one.
    virtual int perform(const stCALL_t& call, Results& results) = 0;
    // The image mask of the settings block: state, x, y, width, height.
    virtual std::array<int32_t, 5> imageMask() = 0;
    // iRecordState of the settings block: 1 while a movie is recorded.
    virtual int32_t recordState() = 0;
    // The current state's id; STATE_NONE (0) before the first state exists, and while a state that stores
    // its id in initialize() starts.
    virtual int currentStateId() = 0;
    // A current state exists, whatever its id.
    virtual bool currentStateExists() = 0;
    // The device is in standby (see ClStateMachine::inStandby).
    virtual bool inStandby() = 0;
    // iRotationAngleState of the settings block: 0 turns in 90-degree steps, 1 in 180-degree steps.
    virtual int32_t rotationAngleSetting() = 0;
    // iFreezeState of the settings block: 1 while the picture is frozen.
    virtual int32_t freezeState() = 0;
};

struct stSERIAL_ROW_t;
// A handler's own step between the readied request and the success reply: reads the command member,
// calls the operation, raises every refusal through the envelope.
using Step = void (*)(ClReplyEnvelope& envelope, ISerialOperations& operations, const stSERIAL_ROW_t& row);

struct stSERIAL_ROW_t {
    connecter_reply::stREPLY_TRAITS_t traits;
    Step step;
    eOPERATION operation;
    const char* failureLog;      // the error line of a failed operation
    const char* failureMessage;  // the refusal's message
};

extern const stSERIAL_ROW_t kRows[];
extern const std::size_t kRowCount;

// The row of a message id; null when the id has none.
const stSERIAL_ROW_t* rowOf(int id);

// The handler of a row's id: the envelope around the row's step, the reply queued on the connecter.
int answer(int id, const connecter_reader::stLOG_SITE_t& site, const void* message, int length,
           ClReplyEnvelope::Connecter connecter, ISerialOperations& operations);

}  // namespace serial_requests
