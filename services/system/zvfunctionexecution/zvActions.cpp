// Camera actions: zoom, focus, freeze, rotation, picture source, use case, resolution and playback requests.
#include "zvInternal.h"

#include "mediaPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <uv.h>

using namespace zvfe;
using namespace request_words;

namespace {

// Lens positions of the USB video zoom scale 0..22.
const unsigned int kUvcZoomPositions[] = {0,     4735,  8186,  10338, 11838, 12986, 13902, 14663,
                                          15292, 15821, 16263, 16384, 21845, 24576, 27307, 28672,
                                          29491, 30037, 30720, 31130, 31403, 31598, 31744};
// Taken from the table itself, so a position added there also widens the range check in actZoom.
// With the present 23 entries, indexes 0..22 are accepted.
constexpr int kUvcZoomCount = sizeof kUvcZoomPositions / sizeof kUvcZoomPositions[0];
// Indexes 0..19 are accepted, which gives positions from 4096 up to 4096 + 2048 x 19 = 43008.
constexpr int kFocusDirectCount = 20;  // 4096 + 2048 x index
// actZoom compares this bound after a cast to unsigned, so one comparison refuses both a position
// above it and a negative one.
constexpr unsigned int kZoomDirectHighest = 32128;

// Camera autofocus area of each screen area 0..13, by camera rotation.
struct stAF_AREA_ROW_t {
    // In degrees, compared for equality with the block's iRotationState. An angle without a row
    // here makes "af area" fail.
    int rotation;
    // The index is the area number on the screen, the value is the number sent to the camera.
    int areas[14];
};
// The 180 row maps each area to itself, because that is the angle for which cameraCode gives 0.
// The other rows follow the turned picture: screen area 1 is camera area 9 at 0 degrees, 3 at 90
// and 7 at 270. Area 0 stays 0 in all four rows. A change of the codes in cameraCode needs
// matching rows here.
const stAF_AREA_ROW_t kAfAreas[] = {
    {0, {0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 13, 12, 11, 10}},
    {90, {0, 3, 6, 9, 2, 5, 8, 1, 4, 7, 11, 13, 10, 12}},
    {180, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    {270, {0, 7, 4, 1, 8, 5, 2, 9, 6, 3, 12, 10, 13, 11}},
};

// Rotation codes: the camera picture is sent turned by a further half turn.
int cameraCode(int angle) { return angle == 90 ? 3 : angle == 180 ? 0 : angle == 270 ? 1 : 2; }
// Counts quarter turns, 0..3, and any other angle counts as 0. cameraCode is the same count moved
// by two, modulo 4: 90 degrees is 1 here and 3 there, 270 degrees is 3 here and 1 there.
int pictureCode(int angle) { return angle == 90 ? 1 : angle == 180 ? 2 : angle == 270 ? 3 : 0; }

bool inList(int value, std::initializer_list<int> list)
{
    for (int v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// The 100 ms focus nudge's stop, run on the main loop. The caller is a polling thread: the timer is
// set up on the loop through its wake-up, never from here.
void startFocusStopTimer()
{
    // The lambda captures nothing, so it can run after this function has returned. The result
    // tells whether the work was queued, not whether the timer started.
    const bool posted = machine().postToMainLoop([] {
        // On the heap because libuv keeps the pointer until the handle is closed, long after this
        // lambda has ended.
        auto* timer = new uv_timer_t;
        // A handle whose init failed was not registered with the loop, so it is deleted directly
        // and not through uv_close.
        if (uv_timer_init(machine().m_pEventLoop, timer) != 0) {
            LOG_ERROR_RUN("Failed uv_timer_init");
            delete timer;
            return;
        }
        uv_update_time(machine().m_pEventLoop);  // on the main thread the loop's clock may stand still
        // Timeout 100 ms and repeat 0: the callback runs once. It sends the focus stop and then
        // gives the handle up whether or not the camera took the command.
        uv_timer_start(
            timer,
            [](uv_timer_t* t) {
                unsigned int r[4] = {0, 0, 0, 0};
                if (camera().setZuvoFocusStop(r) < 0) {
                    LOG_ERROR_RUN("Failed setZuvoFocusStop");
                }
                uv_timer_stop(t);
                // uv_close finishes later on the loop. The memory may be freed in the close
                // callback at the earliest, as libuv still uses the handle until then.
                uv_close(reinterpret_cast<uv_handle_t*>(t),
                         [](uv_handle_t* h) { delete reinterpret_cast<uv_timer_t*>(h); });
            },
            100, 0);
    });
    if (!posted) {
        LOG_ERROR_RUN("Failed uv_timer_init");
    }
}

// The state checks of the rotations: no state yet, or a picture or state that excludes turning.
bool rotationRefused()
{
    // Read once, so that the checks below judge the same state even if it changes meanwhile.
    const int state = links().currentStateId();
    if (state == AbstFunctionLinks::kNoState) {
        LOG_ERROR_RUN("AbstState NULL!!!");
        return true;
    }
    // Any one of the three conditions is enough to refuse. The state list differs from the one in
    // actFreeze: state 6 excludes turning but not freezing.
    if (inList(block().iSwitchInputState, {3, 5, 6}) || block().iMassStorageState == 1 ||
        inList(state, {5, 6, 14, 13, 16, 17, 18, 19, 20, 21})) {
        LOG_ERROR_RUN("Function can not be executed");
        return true;
    }
    return false;
}

// The file of a playback request checked below its medium; "" (logged) when refused.
std::string playbackFile(const char* medium, const std::string& path)
{
    const std::string checked = media_path::checkedFile(medium, path);
    if (checked.empty()) {
        LOG_ERROR_RUN("invalid playback file");
    }
    return checked;
}

// Guards the autofocus requests in actFocus, so that a new run is not started while the mini state
// shows another one.
bool afIdle() { return links().getMiniStateByName(mini_event::kAutofocus) == mini_event::AF_IDLE; }

}  // namespace

// Turns the action word into one camera command. "value" is a speed for "tele" and "wide", a lens
// position for "direct", an index into kUvcZoomPositions for "zoom direct uvc", and unused for
// "stop".
int ClZuvoFunctionExecution::actZoom(int value, std::string action)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (action == "stop") {
        if (camera().setZuvoZoomStop(r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoZoomStop");
            return -1;
        }
    } else if (action == "tele" || action == "wide") {
        if (value < 0) {
            return -1;  // a speed is never negative
        }
        const bool tele = action == "tele";
        const int result = tele ? camera().setZuvoZoomTele(static_cast<unsigned int>(value), r)
                                : camera().setZuvoZoomWide(static_cast<unsigned int>(value), r);
        if (result < 0) {
            LOG_ERROR_RUN(tele ? "Failed setZuvoZoomTele" : "Failed setZuvoZoomWide");
            return -1;
        }
    } else if (action == "direct") {
        // The cast turns a negative value into a very large one, so it is refused here as well: -1
        // becomes 4294967295.
        if (static_cast<unsigned int>(value) > kZoomDirectHighest) {
            return -1;
        }
        if (camera().setZuvoZoomDirect(static_cast<unsigned int>(value), r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoZoomDirect");
            return -1;
        }
    } else if (action == "zoom direct uvc") {
        // Must come before the table access below. Index 11 sends position 16384; 23 is refused.
        if (value < 0 || value >= kUvcZoomCount) {
            LOG_ERROR_RUN("zoom position %d out of range", value);
            return -1;
        }
        if (camera().setZuvoZoomDirect(kUvcZoomPositions[value], r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoZoomDirect");
            return -1;
        }
        // Stored after the camera has taken the position, so a failed command leaves the old
        // index. What is kept is the index, not the lens position.
        block().iUvcZoomPos = value;
    }
    return 0;
}

// Each action word has its own block that returns, so a word that matches none reaches the -1 at
// the end. "value" changes its meaning with the word: a speed, a position index, an area number, a
// mode code or a direction.
int ClZuvoFunctionExecution::actFocus(int value, std::string action)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (action == "stop") {
        if (camera().setZuvoFocusStop(r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoFocusStop");
            return -1;
        }
        return 0;
    }
    if (action == "far" || action == "near") {
        if (value < 0) {
            return -1;  // a speed is never negative
        }
        // The movement started here has no end of its own in this method. The timer requested
        // below sends the stop 100 ms after it is started, so one "far" or "near" request is a
        // short nudge.
        const bool far = action == "far";
        const int result = far ? camera().setZuvoFocusFar(static_cast<unsigned int>(value), r)
                               : camera().setZuvoFocusNear(static_cast<unsigned int>(value), r);
        if (result < 0) {
            LOG_ERROR_RUN(far ? "Failed setZuvoFocusFar" : "Failed setZuvoFocusNear");
            return -1;
        }
        // The stop timer belongs to the main loop.
        if (!machine().postToMainLoop(startFocusStopTimer)) {
            LOG_ERROR_RUN("Failed uv_timer_init");
        }
        return 0;
    }
    if (action == "direct") {
        if (value < 0 || value >= kFocusDirectCount) {
            LOG_ERROR_RUN("focus position %d out of range", value);
            return -1;
        }
        // Index 0 sends 4096, index 3 sends 4096 + 6144 = 10240. The cast is harmless because
        // negative values were refused above.
        if (camera().setZuvoFocusDirect(4096u + 2048u * static_cast<unsigned int>(value), r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoFocusDirect");
            return -1;
        }
        // The block keeps the index moved down by two, so 0..19 are stored as -2..17. A reader of
        // this field must add 2 to get the index back.
        block().iUvcFocusPos = value - 2;
        return 0;
    }
    if (action == "af area") {
        // While autofocus is running the request is dropped and still reported as done, unlike "af
        // area adjustment", which answers -1.
        if (!afIdle()) {
            return 0;
        }
        const stAF_AREA_ROW_t* row = nullptr;
        // Picks the row for the camera's present angle, so the area touched on the turned picture
        // reaches the matching area of the camera.
        for (const auto& candidate : kAfAreas) {
            if (candidate.rotation == block().iRotationState) {
                row = &candidate;
            }
        }
        if (row == nullptr || value < 0 || value > 13) {
            return -1;  // no area for this screen number or rotation
        }
        const int area = row->areas[value];
        LOG_DEBUG("AF area num : %d, screen num : %d", area, value);
        // The mini state goes to working before the command is sent, which makes afIdle() refuse
        // further requests from here on. A failed command has to put it back to idle, or later
        // area requests would be dropped. After a success this method leaves it at working.
        links().dispatchMiniEvent(mini_event::AF_WORKING, 0);
        if (camera().setZuvoFocusAfArea(static_cast<unsigned int>(area), r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoFocusAfArea");
            links().dispatchMiniEvent(mini_event::AF_IDLE, 0);
            return -1;
        }
        return 0;
    }
    // Goes through the common setting course, so the mode is also stored and written to the
    // settings. A code out of range is not refused there but becomes 1, "zoom sync".
    if (action == "autofocus mode") {
        if (setAutoFocusMode(value) != 0) {
            LOG_ERROR_RUN("Failed setAutoFocusMode");
            return -1;
        }
        return 0;
    }
    if (action == "action") {
        if (!afIdle()) {
            return 0;
        }
        // Unlike the area requests, this one does not set the mini state to working itself; it
        // touches the state only to return it to idle after a failure.
        if (camera().setZuvoFocusOnePushTrigger(r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoFocusOnePushTrigger");
            links().dispatchMiniEvent(mini_event::AF_IDLE, 0);
            return -1;
        }
        return 0;
    }
    if (action == "step") {
        if (value == 0) {
            return -1;
        }
        // Only the sign counts: 1 and 5 both send a single plus command, -3 a single minus
        // command. Zero has no direction and was refused above.
        const bool plus = value > 0;
        if ((plus ? camera().setZuvoFocusCompPlus(r) : camera().setZuvoFocusCompMinus(r)) < 0) {
            LOG_ERROR_RUN(plus ? "Failed setZuvoFocusCompPlus" : "Failed setZuvoFocusCompMinus");
            links().dispatchMiniEvent(mini_event::AF_IDLE, 0);
            return -1;
        }
        return 0;
    }
    // Here the number is already a camera area and goes out unchanged, without the rotation table
    // that "af area" uses.
    if (action == "af area adjustment") {
        if (!afIdle()) {
            return -1;
        }
        if (value < 0 || value > 13) {
            return -1;  // the camera's areas are 0..13
        }
        LOG_DEBUG("AF area num : %d", value);
        links().dispatchMiniEvent(mini_event::AF_WORKING, 0);
        if (camera().setZuvoFocusAfArea(static_cast<unsigned int>(value), r) < 0) {
            LOG_ERROR_RUN("Failed setZuvoFocusAfArea");
            links().dispatchMiniEvent(mini_event::AF_IDLE, 0);
            return -1;
        }
        return 0;
    }
    return -1;
}

// Asks the freeze mini state for a change and sends nothing to the camera itself. -1 leaves the
// new state to the mini event's own handling, 1 asks for on, 0 for off; other values are refused.
int ClZuvoFunctionExecution::actFreeze(int value)
{
    const int state = links().currentStateId();
    if (state == AbstFunctionLinks::kNoState) {
        LOG_ERROR_RUN("AbstState NULL!!!");
        return -1;
    }
    // Stricter on the picture source than the rotations: 7, 8 and 9 exclude freezing too, while
    // rotationRefused stops at 3, 5 and 6.
    if (inList(block().iSwitchInputState, {3, 5, 6, 7, 8, 9}) || block().iMassStorageState == 1 ||
        inList(state, {13, 16, 17, 18, 19, 20, 21, 5, 14})) {
        LOG_ERROR_RUN("Function can not be executed");
        return -1;
    }
    if (value == -1) {
        links().dispatchMiniEventByName(mini_event::kFreeze, 0);
    } else if (value == 1) {
        links().dispatchMiniEvent(mini_event::FREEZE_ON, 0);
    } else if (value == 0) {
        links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    } else {
        return -1;
    }
    return 0;
}

// Freezes by the named mini event like actFreeze(-1), but with a narrower rule: the switch input
// must be 0, and the current state is not looked at.
int ClZuvoFunctionExecution::actFreezeByStateController()
{
    if (block().iSwitchInputState != 0) {
        LOG_ERROR_RUN("failuer freeze");
        return -1;
    }
    links().dispatchMiniEventByName(mini_event::kFreeze, 0);
    return 0;
}

// Sends the command straight to the camera. The freeze mini state is not told, so a caller who
// needs it changed must use actFreeze(0).
int ClZuvoFunctionExecution::actFreezeOff()
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setFreeze(0, 0, r) < 0) {
        LOG_ERROR_RUN("Failed setFreeze");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setMoveFreeze(int /*value*/)
{
    return 0;
}

// Raises a request for the state machine and returns at once; 0 means the request was raised, not
// that recording has begun or ended. The library mutex keeps this apart from other work done under
// it.
int ClZuvoFunctionExecution::actRecording(std::string action)
{
    std::lock_guard<std::mutex> lock(s_mtxLibrary);
    if (action == "start") {
        // The second argument is the word that holds the request bit, as in the table of
        // setSwitchInput. It belongs to the bit: start and stop are in word 1, REQ_RECORD_START is
        // in word 0.
        ClStateMachine::setRequest(REQ_RECORD_ACTION_START, 1, 1);
    } else if (action == "stop") {
        ClStateMachine::setRequest(REQ_RECORD_STOP, 1, 1);
    } else if (action == "action") {
        ClStateMachine::setRequest(REQ_RECORD_START, 0, 1);
    } else {
        LOG_ERROR_RUN("invalid parameter: %s", action.c_str());
        return -1;
    }
    return 0;
}

// Raises a still request: 1 asks for a still to memory, 0 for an ordinary capture. Other
// destinations are refused without a request.
int ClZuvoFunctionExecution::actCapture(int destination)
{
    if (destination == 1) {
        ClStateMachine::setRequest(REQ_STILL_TO_MEMORY, 0, 1);
    } else if (destination == 0) {
        ClStateMachine::setRequest(REQ_STILL_CAPTURE, 0, 1);
    } else {
        return -1;
    }
    return 0;
}

// The common course of the rotations. A negative angle means "turn one step on from the stored
// one", any other is a target in degrees. "stored" refers to the block field of the picture being
// turned, so the new angle is kept there. "cameraPicture" chooses the code table and whether the
// angle is saved; "halfTurnRefuses" decides between refusing and using 0 for an angle that
// half-turn mode lacks.
int ClZuvoFunctionExecution::rotate(int angle, bool cameraPicture, bool stateChecks, bool halfTurnRefuses,
                                    int32_t& stored)
{
    if (stateChecks && rotationRefused()) {
        return -1;
    }
    // The code of the "rotation angle" setting: 0 allows quarter turns, 1 half turns only.
    const int mode = block().iRotationAngleState;
    const int current = stored;
    int next = 0;
    if (mode == 0) {
        if (angle >= 0) {
            // A target that is not a quarter turn becomes 0. For example, 45 turns the picture
            // upright and is not refused.
            next = (angle == 90 || angle == 180 || angle == 270) ? angle : 0;
        } else {
            // Steps 0, 90, 180, 270 and back to 0. A stored angle outside this row also leads to
            // 0.
            next = current == 0 ? 90 : current == 90 ? 180 : current == 180 ? 270 : 0;
        }
    } else if (mode == 1) {
        if (angle >= 0) {
            // A request for 90 in half-turn mode fails for setRotation, while the callers that
            // pass false get 0 from the line below.
            if (angle != 0 && angle != 180 && halfTurnRefuses) {
                return -1;
            }
            next = angle == 180 ? 180 : 0;
        } else {
            // From any stored angle but 0 the step leads to 0, so a 90 or 270 left over from
            // quarter-turn mode is cleared by one step.
            next = current == 0 ? 180 : 0;
        }
    } else {
        LOG_ERROR_RUN("Invalid Parameter : %d", mode);
        // An unknown mode is repaired in the block to half turns, and the picture goes to 0
        // whatever angle was asked for.
        block().iRotationAngleState = 1;
        next = 0;
    }
    stored = next;
    unsigned int r[4] = {0, 0, 0, 0};
    const int code = cameraPicture ? cameraCode(next) : pictureCode(next);
    if (camera().setRotate(static_cast<eCAMLINK_ROTATE>(code), r) < 0) {
        LOG_ERROR_RUN("Failed setRotate");
        return -1;
    }
    // Only the camera picture's angle is written to the settings; the playback angle lives in the
    // block alone.
    if (cameraPicture) {
        writeSetting("rotation", std::to_string(next));
    }
    return 0;
}

int ClZuvoFunctionExecution::setRotation(int angle)
{
    return rotate(angle, true, true, true, block().iRotationState);
}

// Leaves out the state checks and takes an angle that does not fit half-turn mode as 0. The new
// angle is still stored in the block and written to the settings.
int ClZuvoFunctionExecution::setRotationNonStateUpdate(int angle)
{
    return rotate(angle, true, false, false, block().iRotationState);
}

// Turns with the picture codes and keeps its angle in iPlaybackRotation, so the camera's own
// rotation stays as it was.
int ClZuvoFunctionExecution::setRotationHdmiInput(int angle)
{
    return rotate(angle, false, true, false, block().iPlaybackRotation);
}

// Checks the state before the first camera command, so a refused request sends nothing. The turn
// itself is framed by playback operation 0 before it and 1 after it; rotate is told to skip the
// checks because they were already made here.
int ClZuvoFunctionExecution::setRotationStill(int angle)
{
    if (rotationRefused()) {
        return -1;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setPlaybackOperation(0, 0, 0, r) < 0) {
        LOG_ERROR_RUN("Failed setPlaybackOperation");
        return -1;
    }
    if (rotate(angle, false, false, false, block().iPlaybackRotation) != 0) {
        return -1;
    }
    if (camera().setPlaybackOperation(1, 0, 0, r) < 0) {
        LOG_ERROR_RUN("Failed setPlaybackOperation");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setSwitchInput(int input)
{
    static const struct {
        int input;
        uint32_t bit;
        int word;
        const char* text;
    } kInputs[] = {
        {0, REQ_SWITCH_CAMERA, 0, "set camera input"},       {5, REQ_EXT_INPUT, 1, "set ext input switching"},
        {6, REQ_PLAY_SELECTION, 1, "set play selection screen"}, {7, REQ_USB_STILL_PLAYBACK, 0, "set usb still playback"},
        {8, REQ_SD_STILL_PLAYBACK, 0, "set sd still playback"}, {9, REQ_SD_VIDEO_PLAYBACK, 0, "set sd video playback"},
        {11, REQ_WHITEBOARD, 1, "set whiteboard"},
    };
    // Numbers without a row, such as 1 or 10, fall through to the error below. Bit and word stand
    // in the same row because they must be given together.
    for (const auto& row : kInputs) {
        if (row.input == input) {
            ClStateMachine::setRequest(row.bit, row.word, 1);
            LOG_DEBUG("%s", row.text);
            return 0;
        }
    }
    LOG_ERROR_RUN("failed Switch input");
    return -1;
}

// Sends the use case and the capture size for the stored aspect ratio. The caller provides uiParam
// for the camera's answers.
int ClZuvoFunctionExecution::setAspectRatioForSwitchInput(unsigned int* uiParam)
{
    // Checked before previewUsecase(), which works from the aspect ratio in the block.
    if (block().iAspectRatioState != 0 && block().iAspectRatioState != 1) {
        LOG_ERROR_RUN("invalid resolution");
        return -1;
    }
    const unsigned int usecase = static_cast<unsigned int>(previewUsecase());
    // A failure of this command is logged and the sequence goes on; a failure of either command
    // below ends it.
    if (camera().setZuvoHdmiComnandUsecase480p(0, uiParam) < 0) {
        LOG_ERROR_RUN("Failed setZuvoHdmiComnandUsecase480p");
    }
    if (camera().setPreviewConfUsecase(usecase, uiParam) < 0) {
        LOG_ERROR_RUN("Failed setPreviewConfUsecase");
        return -1;
    }
    if (camera().setCaptureSize(usecase, uiParam) < 0) {
        LOG_ERROR_RUN("Failed setCaptureSize");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setUsecaseForRecording(unsigned int* uiParam)
{
    const int aspect = block().iAspectRatioState;
    // Where setAspectRatioForSwitchInput refuses an unknown aspect ratio, this falls back to use
    // case 1 and goes on. It does not send a capture size.
    const unsigned int usecase = (aspect == 0 || aspect == 1) ? static_cast<unsigned int>(previewUsecase()) : 1u;
    if (camera().setPreviewConfUsecase(usecase, uiParam) < 0) {
        LOG_ERROR_RUN("Failed setPreviewConfUsecase");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setResolution(std::string word)
{
    // The position of a word is its resolution code, "auto" 0 to "vga" 7, and is compared with the
    // block's iResolutionState. The order must therefore not change.
    static const char* const kWords[] = {"auto", "hd", "uhd", "uxga", "fhd", "xga", "quxga", "vga"};
    const int code = codeOf({kWords, 8}, word);
    if (code < 0) {
        return -1;
    }
    // The fields are filled before the request is raised, so that whoever takes up the request
    // finds them complete. The block keeps the old resolution here.
    ClStateMachine& m = machine();
    m.m_iRequestAspectRatio = block().iAspectRatioState;
    // Whether this request asks for the resolution already set.
    m.m_bResolutionUnchanged = code == block().iResolutionState;
    m.m_iResolutionRequest = code;
    m.m_iResolutionSwitch = 0;
    ClStateMachine::setRequest(REQ_RESOLUTION_CHANGE, 0, 1);
    return 0;
}

int ClZuvoFunctionExecution::requestResolutionChange()
{
    ClStateMachine& m = machine();
    // Set to false without a comparison, so the change is not marked as unchanged even when code
    // 0, "auto", is already set.
    m.m_bResolutionUnchanged = false;
    m.m_iRequestAspectRatio = block().iAspectRatioState;
    m.m_iResolutionSwitch = 0;
    m.m_iResolutionRequest = 0;
    ClStateMachine::setRequest(REQ_RESOLUTION_CHANGE, 0, 1);
    return 0;
}

// 1 and 0 ask for a definite state; any other value hands the choice to the named mini event.
// Nothing is refused, unlike in actFreeze.
int ClZuvoFunctionExecution::actSwitchingLED(int value)
{
    if (value == 1) {
        links().dispatchMiniEvent(mini_event::LIGHT_ON, 0);
    } else if (value == 0) {
        links().dispatchMiniEvent(mini_event::LIGHT_OFF, 0);
    } else {
        links().dispatchMiniEventByName(mini_event::kLighting, 0);
    }
    return 0;
}

int ClZuvoFunctionExecution::setAntiReflection(int value)
{
    if (value == 1) {
        links().dispatchMiniEvent(mini_event::ANTIREFLECTION_ON, 0);
    } else if (value == 0) {
        links().dispatchMiniEvent(mini_event::ANTIREFLECTION_OFF, 0);
    } else {
        links().dispatchMiniEventByName(mini_event::kAntireflection, 0);
    }
    return 0;
}

// Stores what is to be played and then raises the matching request. "number" and "type" matter for
// "sd" only; a "usb" request replaces the path and leaves the two other fields alone.
int ClZuvoFunctionExecution::setPlaybackStill(std::string media, std::string path, std::string number,
                                              std::string type)
{
    ClStateMachine& m = machine();
    if (media == "sd") {
        // A decimal int with leading digits, as the screen sends it.
        errno = 0;
        // strtol stops at the first character that is no digit, so "12abc" gives 12, while an
        // empty text leaves "end" at the start and is refused. The limits of int are checked
        // separately because long can be wider.
        char* end = nullptr;
        const long parsed = std::strtol(number.c_str(), &end, 10);
        if (end == number.c_str() || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
            LOG_ERROR_RUN("invalid file number: %s", number.c_str());
            return -1;
        }
        // The path stays in the camera's notation (the camera reads the card by it); the state
        // that plays it checks it below the card first. One pick is stored as one set.
        {
            std::lock_guard<std::mutex> lock(m.m_mtxRequestFields);
            m.m_strPlaybackType = type;
            m.m_strPlaybackFilePath = path;
            m.m_iPlaybackFileNumber = static_cast<int32_t>(parsed);
        }
        // Raised after the lock is released, with the fields already in place. "mp4" plays as
        // video, any other type as a still.
        ClStateMachine::setRequest(type == "mp4" ? REQ_SD_VIDEO_PLAYBACK : REQ_SD_STILL_PLAYBACK, 0, 1);
        return 0;
    }
    if (media == "usb") {
        // Unlike the card's path, this one is checked at once and the resulting device path is
        // stored. A refused file leaves the fields untouched and raises no request.
        const std::string checked = playbackFile(media_path::kUsbRoot, path);
        if (checked.empty()) {
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(m.m_mtxRequestFields);
            m.m_strPlaybackFilePath = checked;
        }
        ClStateMachine::setRequest(REQ_USB_STILL_PLAYBACK, 0, 1);
        return 0;
    }
    return -1;
}

int ClZuvoFunctionExecution::setVideoPlaybackStart()
{
    ClStateMachine::setRequest(REQ_PLAYBACK_PLAY, 0, 1);
    return 0;
}

int ClZuvoFunctionExecution::setVideoPlaybackPause()
{
    ClStateMachine::setRequest(REQ_PLAYBACK_PAUSE, 0, 1);
    return 0;
}

int ClZuvoFunctionExecution::setPlaybackStop()
{
    ClStateMachine::setRequest(REQ_PLAYBACK_STOP, 1, 1);
    return 0;
}

int ClZuvoFunctionExecution::setUpdatePlaybackTime(int time)
{
    // Stored before the request is raised, so the request finds the new time.
    machine().m_iPlaybackTime = time;
    ClStateMachine::setRequest(REQ_PLAY_POINT, 0, 1);
    return 0;
}

int ClZuvoFunctionExecution::setThumbnailDevice()
{
    ClStateMachine::setRequest(REQ_THUMBNAIL_DEVICE, 1, 1);
    return 0;
}
