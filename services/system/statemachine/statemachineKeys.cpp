// Key bindings: the key actions of the start-up, region-choice and operation phases and their tables.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "ClKeyScan.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "miniStateEvents.h"
#include "miniStateMachine.h"
#include "panelVersionSource.h"
#include "requestWords.h"
#include "stateIds.h"
#include "zuvocamlink.h"

#include <cstring>

using namespace request_words;

namespace {

// What the operation phase's short press checks, tried from the top of a key's rows.
enum class eWHEN {
    // Matches whatever the device is doing, so it belongs last among a key's rows: rowFor stops
    // there and would never reach a row of the same key below it.
    Always,
    MenuOrList,            // a menu is shown, or the play selection or thumbnails
    ScreenFunctionOn,      // highlight, mask or microscope on, or comparing
    Whiteboard,
    Comparing,
    // iRecordState 1, as against 2 for RecordingEnded. KEY_F tests this first, so during a
    // recording it does nothing and sets no 500 ms block.
    Recording,
    MenuRefused,           // external input, mass storage, a captured still, or states 16 to 21
    WhiteboardNoTablet,
    Frozen,
    Microscope,
    ComparingChosen,       // comparing with its pictures chosen
    // Reads the current state id, whereas Camera below reads iSwitchInputState from the block. The
    // two come from different sources and are not interchangeable.
    StateCamera,
    StateStillPlayback,
    RecordingEnded,
    // Has to stand above Camera in KEY_K's rows: both need iSwitchInputState 0, and Camera would
    // otherwise take the press and toggle the freeze before the pictures are chosen.
    CameraComparingNotChosen,
    Camera,
    PlaybackOrWhiteboard,
};

// What a row does.
enum class eDO {
    // Still a decision: the row ends the search and its block still applies. KEY_F under
    // MenuRefused sends nothing yet blocks the keys for 500 ms.
    Nothing,
    OperationKey,         // message 25 with the word
    Refusal,              // message 6 with the word
    Request,              // the request bits in their word
    MainMenu,             // message 5; a failed send ends the action with -1
    TurnComparedPicture,
    Rotation,
    RotationStill,
    ToggleFreeze,
    RecordingReady,       // only the warning
    SystemReset,
};

// One line of a key table. The action decides which of the later fields are read; the rest stay
// null or 0.
struct stKEY_ROW_t {
    uint16_t code;
    eWHEN when;
    eDO action;
    // Read by OperationKey and Refusal alone, so rows with those actions must carry a text; the
    // other rows hold null.
    const char* word;  // operation key or refused function
    uint32_t bits;     // request bits
    // Index of the word that the bits belong to: REQ_STILL_CAPTURE goes into word 0,
    // REQ_PLAY_SELECTION into word 1. Bits and word have to be changed together.
    int requestWord;
    // Only 200, 300 and 500 have a case in block(); another value sets no block and gives no
    // warning.
    int blockMs;       // 0: no block
};

// The operation phase's short press: a key's rows in order, the first whose condition holds decides.
const stKEY_ROW_t kShortPressRows[] = {
    {KEY_A, eWHEN::MenuOrList, eDO::OperationKey, "down", 0, 0, 300},
    {KEY_A, eWHEN::ScreenFunctionOn, eDO::Refusal, "video", 0, 0, 300},
    {KEY_A, eWHEN::Whiteboard, eDO::Refusal, "video", 0, 0, 300},
    {KEY_A, eWHEN::Always, eDO::Request, nullptr, REQ_RECORD_START, 0, 300},

    {KEY_C, eWHEN::MenuOrList, eDO::OperationKey, "up", 0, 0, 300},
    {KEY_C, eWHEN::Comparing, eDO::Refusal, "still", 0, 0, 300},
    {KEY_C, eWHEN::Whiteboard, eDO::Refusal, "still", 0, 0, 300},
    {KEY_C, eWHEN::Always, eDO::Request, nullptr, REQ_STILL_CAPTURE, 0, 300},

    {KEY_D, eWHEN::Always, eDO::OperationKey, "enter", 0, 0, 300},

    {KEY_F, eWHEN::Recording, eDO::Nothing, nullptr, 0, 0, 0},
    {KEY_F, eWHEN::MenuRefused, eDO::Nothing, nullptr, 0, 0, 500},
    {KEY_F, eWHEN::WhiteboardNoTablet, eDO::Refusal, "menu", 0, 0, 500},
    {KEY_F, eWHEN::Always, eDO::MainMenu, nullptr, 0, 0, 500},

    {KEY_G, eWHEN::MenuOrList, eDO::OperationKey, "left", 0, 0, 300},
    {KEY_G, eWHEN::Frozen, eDO::Nothing, nullptr, 0, 0, 0},
    {KEY_G, eWHEN::Microscope, eDO::Refusal, "rotation", 0, 0, 0},
    {KEY_G, eWHEN::ComparingChosen, eDO::TurnComparedPicture, nullptr, 0, 0, 0},
    {KEY_G, eWHEN::Comparing, eDO::Refusal, "rotation", 0, 0, 0},
    {KEY_G, eWHEN::StateCamera, eDO::Rotation, nullptr, 0, 0, 300},
    {KEY_G, eWHEN::StateStillPlayback, eDO::RotationStill, nullptr, 0, 0, 300},
    {KEY_G, eWHEN::Always, eDO::Refusal, "rotation", 0, 0, 300},

    {KEY_H, eWHEN::RecordingEnded, eDO::RecordingReady, nullptr, 0, 0, 0},
    {KEY_H, eWHEN::Always, eDO::Request, nullptr, REQ_SWITCH_CAMERA, 0, 300},

    // Their work is done by the repeat.
    {KEY_I, eWHEN::Always, eDO::Nothing, nullptr, 0, 0, 200},
    {KEY_J, eWHEN::Always, eDO::Nothing, nullptr, 0, 0, 200},

    {KEY_K, eWHEN::MenuOrList, eDO::OperationKey, "right", 0, 0, 300},
    {KEY_K, eWHEN::CameraComparingNotChosen, eDO::Refusal, "freeze", 0, 0, 300},
    {KEY_K, eWHEN::Camera, eDO::ToggleFreeze, nullptr, 0, 0, 300},
    {KEY_K, eWHEN::PlaybackOrWhiteboard, eDO::Refusal, "freeze", 0, 0, 300},
    {KEY_K, eWHEN::Always, eDO::Nothing, nullptr, 0, 0, 300},

    {KEY_M, eWHEN::RecordingEnded, eDO::RecordingReady, nullptr, 0, 0, 0},
    {KEY_M, eWHEN::Always, eDO::Request, nullptr, REQ_PLAY_SELECTION, 1, 300},

    {KEY_N, eWHEN::RecordingEnded, eDO::RecordingReady, nullptr, 0, 0, 0},
    {KEY_N, eWHEN::Always, eDO::Request, nullptr, REQ_EXT_INPUT, 1, 300},

    {KEY_Z, eWHEN::Always, eDO::SystemReset, nullptr, 0, 0, 300},
};

// The region choice: five keys are the screen's navigation keys; no block.
const stKEY_ROW_t kDestinationRows[] = {
    {KEY_A, eWHEN::Always, eDO::OperationKey, "down", 0, 0, 0},
    {KEY_C, eWHEN::Always, eDO::OperationKey, "up", 0, 0, 0},
    {KEY_D, eWHEN::Always, eDO::OperationKey, "enter", 0, 0, 0},
    {KEY_G, eWHEN::Always, eDO::OperationKey, "left", 0, 0, 0},
    {KEY_K, eWHEN::Always, eDO::OperationKey, "right", 0, 0, 0},
};

// What the conditions read: the block as one copy (zeros without a block) and the current state.
struct stKEY_CONTEXT_t {
    // Filled with memset and memcpy, so the block's type has to stay plain data without pointers
    // to itself or members that need constructing.
    stAllSettingValue_t s;
    int state;
};

// Taken once per key event, so that all rows of a key are judged on the same values even if the
// settings change while the rows are being tried.
stKEY_CONTEXT_t context()
{
    stKEY_CONTEXT_t c;
    // Zeros are a meaningful fallback: iSwitchInputState 0 satisfies Camera, so without a block
    // KEY_K falls through to ToggleFreeze, and KEY_A to its record request.
    std::memset(&c.s, 0, sizeof(c.s));
    if (ClStateMachine* machine = ClStateMachine::s_pInstance; machine != nullptr && machine->m_pSettingBlock) {
        std::memcpy(&c.s, machine->m_pSettingBlock, sizeof(c.s));
    }
    // The state id is no part of the block; it is fetched separately and is read even when there
    // is no block.
    c.state = ClZuvoFunctionExecution::links().currentStateId();
    return c;
}

// Both 1 and 2 count as comparing; whether the pictures are chosen is told separately by
// iComparePictureFile.
bool comparing(const stAllSettingValue_t& s) { return s.iComparePictureState == 1 || s.iComparePictureState == 2; }
// Input states 7 to 9 only. The neighbours 6 and 10 belong to MenuOrList, where the keys navigate
// instead of being refused.
bool playback(const stAllSettingValue_t& s)
{
    return s.iSwitchInputState == 7 || s.iSwitchInputState == 8 || s.iSwitchInputState == 9;
}
bool whiteboard(const stAllSettingValue_t& s) { return s.iSwitchInputState == 11; }

// A pure test on the copy, without side effects, so rowFor may try as many rows as it needs. The
// switch has no default, which lets the compiler warn when a new eWHEN has no case here.
bool holds(eWHEN when, const stKEY_CONTEXT_t& c)
{
    const stAllSettingValue_t& s = c.s;
    switch (when) {
    case eWHEN::Always:
        return true;
    case eWHEN::MenuOrList:
        return s.iMenuDisplayState == 1 || s.iSwitchInputState == 6 || s.iSwitchInputState == 10;
    case eWHEN::ScreenFunctionOn:
        return s.iHighlightState == 1 || s.iMaskState == 1 || s.iMicroscopeState == 1 || comparing(s);
    case eWHEN::Whiteboard:
        return whiteboard(s);
    case eWHEN::Comparing:
        return comparing(s);
    case eWHEN::Recording:
        return s.iRecordState == 1;
    case eWHEN::MenuRefused:
        // The last part is a range over state ids and relies on their numeric order: an id
        // inserted between the two ends would refuse the menu as well.
        return s.iSwitchInputState == 5 || s.iMassStorageState == 1 || s.iStillCapturedState == 1 ||
               (c.state >= STATE_RESOLUTION_SWITCHING && c.state <= STATE_CAMERA_WITHOUT_IDLE);
    case eWHEN::WhiteboardNoTablet:
        return whiteboard(s) && s.iTabletAvailability == 0;
    case eWHEN::Frozen:
        return s.iFreezeState == 1;
    case eWHEN::Microscope:
        return s.iMicroscopeState == 1;
    case eWHEN::ComparingChosen:
        return comparing(s) && s.iComparePictureFile == 1;
    case eWHEN::StateCamera:
        return c.state == STATE_CAMERA;
    case eWHEN::StateStillPlayback:
        return c.state == STATE_STILL_PLAYBACK_SD || c.state == STATE_STILL_PLAYBACK_USB;
    case eWHEN::RecordingEnded:
        return s.iRecordState == 2;
    case eWHEN::CameraComparingNotChosen:
        return s.iSwitchInputState == 0 && comparing(s) && s.iComparePictureFile != 1;
    case eWHEN::Camera:
        return s.iSwitchInputState == 0;
    case eWHEN::PlaybackOrWhiteboard:
        return playback(s) || whiteboard(s);
    }
    // Reached only by a value outside the enumerators; such a row never matches.
    return false;
}

// A message to the screen; a failed send is logged, and false.
bool sendOperationKey(const char* word)
{
    if (sendScreenNote(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, "operation key notify", word) < 0) {
        LOG_ERROR("Failed sender");
        return false;
    }
    return true;
}

// Reports the failure to its caller, but a refusal is only a notice: perform and onKeyRepeat carry
// on without looking at the result.
bool sendRefusal(const char* function)
{
    if (sendScreenRefusal(function) < 0) {
        LOG_ERROR("Failed sender");
        return false;
    }
    return true;
}

// May be null, so callers test it before each use; most of them treat null like a failed call and
// log it.
ClZuvoFunctionExecution* library()
{
    return ClZuvoFunctionExecution::getInstance();
}

// Turns the compared picture by half a turn; its angle is kept only when the camera turned it.
void turnComparedPicture(ClStateMachine& machine)
{
    stAllSettingValue_t* s = machine.m_pSettingBlock;
    // Only 0 and 180 can be turned by half a turn here. At 90, say, nothing is sent and the kept
    // angle stays.
    if (s == nullptr || (s->iPlaybackRotation != 0 && s->iPlaybackRotation != 180)) {
        return;
    }
    const bool upright = s->iPlaybackRotation == 0;
    constexpr unsigned int kRotate180 = 0;
    constexpr unsigned int kRotate0 = 2;
    unsigned int result[4] = {0, 0, 0, 0};
    // The camera's codes run against the angles: code 0 asks for 180 degrees and code 2 for 0.
    // From angle 0 the call sends 0 and then keeps 180; the next press sends 2 and keeps 0.
    if (ClZuvoZodo::getInstance()->setRotate(upright ? kRotate180 : kRotate0, result) < 0) {
        LOG_ERROR("Failed setRotate");
        return;
    }
    s->iPlaybackRotation = upright ? 180 : 0;
}

// Carries out a row; false when the action ends with -1.
bool perform(const stKEY_ROW_t& row, ClStateMachine& machine)
{
    // Only MainMenu can end with false. The other actions log their failure and still return true,
    // so the caller goes on to the block and the use report.
    switch (row.action) {
    case eDO::Nothing:
        break;
    case eDO::OperationKey:
        sendOperationKey(row.word);
        break;
    case eDO::Refusal:
        sendRefusal(row.word);
        break;
    case eDO::Request:
        // Only raises the request; the work itself is not done within the key callback.
        ClStateMachine::setRequest(row.bits, row.requestWord, 1);
        break;
    case eDO::MainMenu:
        if (sendScreenNote(IPC_SYSTEM_SCREEN_REQ, "screen", "main menu") < 0) {
            LOG_ERROR("Failed sender");
            return false;
        }
        break;
    case eDO::TurnComparedPicture:
        turnComparedPicture(machine);
        break;
    case eDO::Rotation:
        if (library() == nullptr || library()->setRotation(-1) < 0) {
            LOG_ERROR("Failed setRotation");
        }
        break;
    case eDO::RotationStill:
        if (library() == nullptr || library()->setRotationStill(-1) < 0) {
            LOG_ERROR("Failed setRotationStill");
        }
        break;
    case eDO::ToggleFreeze:
        // Freezing goes through the mini state registry by event name, not through a request bit,
        // so this row needs neither bits nor a word.
        dispatchMiniEventByName(miniStateRegistry(), mini_event::kFreeze, nullptr);
        break;
    case eDO::RecordingReady:
        LOG_WARN("recording ready");
        break;
    case eDO::SystemReset: {
        unsigned int result[4] = {0, 0, 0, 0};
        if (ClZuvoZodo::getInstance()->setZuvoRequestSysteReset(result) < 0) {
            LOG_ERROR("Failed setZuvoRequestSysteReset");
        }
        break;
    }
    }
    return true;
}

// Maps a row's time to the machine's fixed block calls. A new time in a table needs its own case
// here; 0 falls to the default and leaves the keys open.
void block(ClStateMachine& machine, int milliseconds)
{
    switch (milliseconds) {
    case 200:
        machine.blockKeyInput200ms();
        break;
    case 300:
        machine.blockKeyInput300ms();
        break;
    case 500:
        machine.blockKeyInput500ms();
        break;
    default:
        break;
    }
}

// The first row of the key whose condition holds; null when the key has none.
template <size_t N>
const stKEY_ROW_t* rowFor(const stKEY_ROW_t (&rows)[N], uint16_t code, const stKEY_CONTEXT_t& c)
{
    // Table order is priority. KEY_G while comparing, with no menu, freeze or microscope: with
    // iComparePictureFile 1 the ComparingChosen row turns the picture; with 0 that row fails and
    // the Comparing row below it refuses the rotation.
    for (const auto& row : rows) {
        if (row.code == code && holds(row.when, c)) {
            return &row;
        }
    }
    return nullptr;
}

// Called at the end of the two short-press handlers; hold, pair and repeat do not report use
// themselves.
void reportUse()
{
    dispatchMiniEvent(miniStateRegistry(), mini_event::DEVICE_IN_USE, nullptr);
}

// In standby only the power key acts; the others wait for the camera to come back.
bool inertInStandby(uint16_t code)
{
    // Without a machine no standby is known and the key counts as live; the callers that need the
    // machine test for null on their own.
    const ClStateMachine* machine = ClStateMachine::s_pInstance;
    return machine != nullptr && machine->inStandby() && code != KEY_B;
}

// Shared by the hold handlers of all three phases. Keys other than KEY_B pass through without
// effect, and the result is 0 even when the library is missing.
int powerOffKey(const input_event& event)
{
    if (event.code == KEY_B) {
        LOG_DEBUG("KEY_B");
        if (library() != nullptr) {
            library()->actPowerOff();
        }
    }
    return 0;
}

// Given to the scanner in the start-up phase, where a short press or a pair must not act; only a
// hold of KEY_B does.
int doNothing(input_event) { return 0; }
int doNothingPair(input_event, input_event) { return 0; }

// The settings loader's view of the key scanner: the RGB-output FPGA and touch-sensor versions.
class ClKeyScanVersions : public AbstPanelVersionSource {
public:
    std::string getRgbEnFpgaVersion() override
    {
        // Looked up on each call, not kept, so this object can be lent before startKeyscan has
        // created the scanner. Until then the version is an empty string, and the touch-sensor
        // version below is 0.
        ClKeyScan* scanner = ClKeyScan::getInstance();
        return scanner != nullptr ? scanner->getRgbEnFpgaVersion() : std::string();
    }
    int getTouchSensorVersion() override
    {
        ClKeyScan* scanner = ClKeyScan::getInstance();
        return scanner != nullptr ? scanner->getPanelVersion() : 0;
    }
};

}  // namespace

void ClStateMachine::lendKeyScanToSettingsLoader()
{
    // Lives until the process ends, as the key scanner does.
    static ClKeyScanVersions versions;
    // Hands over a bare address, which is why the object is static: a local one would leave the
    // settings loader with a dangling pointer after the return.
    AbstState::setPanelVersionSource(&versions);
}

// Needs the wake-up done first, otherwise -1. The callbacks for the phase are set before
// startScan, so the first key scanned already finds its handler.
int ClStateMachine::startKeyscan(uint32_t mode)
{
    if (!m_bWokenUp) {
        return -1;
    }
    if (ClKeyScan::create_instance(m_pEventLoop) < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    ClKeyScan* scanner = ClKeyScan::getInstance();
    if (scanner == nullptr) {
        LOG_ERROR("Failed create");
        return -1;
    }
    switch (mode) {
    case KEYSCAN_MODE_OPERATION:
        scanner->setReleaseCallback(onKeyShortPress);
        scanner->setHoldCallback(onKeyHold);
        scanner->setCombinationCallback(onKeyPair);
        scanner->setRepeatCallback(onKeyRepeat);
        break;
    case KEYSCAN_MODE_DESTINATION:
        // The region choice sets only the short press and the hold; it has no pair or repeat
        // action of its own.
        scanner->setReleaseCallback(onDestinationKeyShortPress);
        scanner->setHoldCallback(onDestinationKeyHold);
        break;
    case KEYSCAN_MODE_STARTUP:
        scanner->setReleaseCallback(doNothing);
        scanner->setHoldCallback(onStartupKeyHold);
        scanner->setCombinationCallback(doNothingPair);
        break;
    // An unknown mode sets no callback, but the scan is still started.
    default:
        break;
    }
    return scanner->startScan();
}

int ClStateMachine::onKeyShortPress(input_event event)
{
    ClStateMachine* machine = s_pInstance;
    // A key that arrives during a block is dropped, not queued: it returns 0 without an action,
    // and it neither prolongs the block nor reports use.
    if (machine == nullptr || machine->m_bKeyBlocked || inertInStandby(event.code)) {
        return 0;
    }
    if (const stKEY_ROW_t* row = rowFor(kShortPressRows, event.code, context())) {
        if (!perform(*row, *machine)) {
            // Leaves before the block and the use report, so after a failed main menu KEY_F can be
            // pressed again at once.
            return -1;
        }
        block(*machine, row->blockMs);
    }
    // Also reached by a key without a row, such as KEY_B: its short press does nothing but still
    // counts as use.
    reportUse();
    return 0;
}

int ClStateMachine::onKeyHold(input_event event)
{
    LOG_DEBUG("hold_key_event");
    ClStateMachine* machine = s_pInstance;
    if (machine == nullptr || machine->m_bKeyBlocked || inertInStandby(event.code)) {
        return 0;
    }
    if (event.code == KEY_H) {
        LOG_DEBUG("KEY_H");
        // Forcing the camera is requested only while iResolutionState is not 0; otherwise holding
        // KEY_H does nothing beyond the block below.
        if (context().s.iResolutionState != 0) {
            setRequest(REQ_FORCE_CAMERA, 1, 1);
        }
    } else if (event.code == KEY_B) {
        powerOffKey(event);
    }
    // Applies to any held key, including those without a hold action.
    machine->blockKeyInput300ms();
    return 0;
}

int ClStateMachine::onKeyPair(input_event first, input_event second)
{
    ClStateMachine* machine = s_pInstance;
    // Both keys must be live: in standby a pair holding anything besides KEY_B is dropped.
    if (machine == nullptr || machine->m_bKeyBlocked || inertInStandby(first.code) || inertInStandby(second.code)) {
        return 0;
    }
    // The scanner may report the two keys in either order, so both are accepted.
    const bool brightnessPair =
        (first.code == KEY_I && second.code == KEY_J) || (first.code == KEY_J && second.code == KEY_I);
    // The order of the tests matters: for another pair the library is not touched and the handler
    // returns 0. Unlike the repeat, the pair looks at neither the input nor the recording state.
    if (brightnessPair && (library() == nullptr || library()->setBrightness(7) < 0)) {
        LOG_ERROR("Failed setBrightness");
        return -1;
    }
    return 0;
}

int ClStateMachine::onKeyRepeat(input_event event)
{
    ClStateMachine* machine = s_pInstance;
    // KEY_I and KEY_J do nothing on a short press but set a 200 ms block, and repeats that fall
    // within it are dropped here.
    if (machine == nullptr || machine->m_bKeyBlocked || inertInStandby(event.code)) {
        return 0;
    }
    // setBrightness: -1 one step up, -2 one step down.
    int step = 0;
    if (event.code == KEY_I) {
        step = -1;
    } else if (event.code == KEY_J) {
        step = -2;
    } else {
        // Other keys leave before the block is copied, since repeats come often and only two keys
        // use them.
        return 0;
    }
    const stKEY_CONTEXT_t c = context();
    if (c.s.iRecordState == 2) {
        LOG_WARN("recording ready");
        return 0;
    }
    // Brightness acts on the camera picture only. Input states 7, 8, 9 and 11 answer with a
    // refusal; the remaining ones, such as 6, ignore the key silently.
    if (c.s.iSwitchInputState == 0) {
        if (library() == nullptr || library()->setBrightness(step) < 0) {
            LOG_ERROR("Failed setBrightness");
            return -1;
        }
    } else if (playback(c.s) || whiteboard(c.s)) {
        sendRefusal("brightness");
    }
    return 0;
}

// Checks neither the machine, the key block nor standby, so the power key works in this phase
// regardless of them.
int ClStateMachine::onStartupKeyHold(input_event event)
{
    return powerOffKey(event);
}

int ClStateMachine::onDestinationKeyShortPress(input_event event)
{
    if (inertInStandby(event.code)) {
        return 0;
    }
    if (const stKEY_ROW_t* row = rowFor(kDestinationRows, event.code, context())) {
        ClStateMachine* machine = s_pInstance;
        if (machine != nullptr) {
            // The result can be dropped: every row of this table is an OperationKey, for which
            // perform returns true even after a failed send.
            perform(*row, *machine);
        }
    }
    reportUse();
    return 0;
}

// As at start-up, a key block does not hold back the power key here.
int ClStateMachine::onDestinationKeyHold(input_event event)
{
    LOG_DEBUG("hold_key_event");
    return powerOffKey(event);
}
