// Compare picture, microscope mode, pen settings, region choice and the screen service's state notes.
#include "zvInternal.h"

#include "am_path.h"
#include "mediaPath.h"

#include <sys/stat.h>

using namespace zvfe;
using namespace request_words;

namespace {

// One address serves all four areas in turn. An area's text has to be written and announced with
// setReadyComparePicture before the next area overwrites it.
constexpr UINT32 kFilePathBuffer = 0x4FE90050u;
// One buffer per compared area, indexed by the area number. The picture's size goes to the start
// of the buffer and the picture itself four bytes further on.
const UINT32 kUsbPictureBuffers[4] = {0xC733C000u, 0xC9000000u, 0xCA000000u, 0xCB000000u};

// "on" 1, "off" 0, another word -1.
int onOff(const std::string& word)
{
    return word == "on" ? 1 : word == "off" ? 0 : -1;
}

int storeOnOff(const std::string& word, int32_t& target)
{
    const int value = onOff(word);
    // An unknown word leaves the target as it was; only the -1 tells the caller.
    if (value < 0) {
        return -1;
    }
    target = value;
    return 0;
}

// A pen setting: the word's index in its list, written unchanged under its key.
struct stPEN_SETTING_t {
    const char* key;
    // A pointer to member: the row names a field of the block without holding the block, and
    // applyPenSetting joins the two.
    int32_t stAllSettingValue_t::*word;
    const char* const* words;
    // Given by hand in each setter, so it must grow with its word list. Too small a count makes
    // the last words unknown, too large a one reads past the array.
    int count;
};
// A word's position is the code kept in the block, so "black" is 2. New words belong at the end of
// these lists, or existing codes change their meaning.
const char* const kPens[] = {"pen1", "pen2"};
const char* const kColors[] = {"red", "blue", "black"};
const char* const kThickness[] = {"thin", "standard", "thick"};
const char* const kEraser[] = {"small", "standard", "large"};

int applyPenSetting(const stPEN_SETTING_t& row, const std::string& word)
{
    const int code = codeOf({row.words, row.count}, word);
    // codeOf gives -1 for a word outside the list. Leaving here keeps both the saved setting and
    // the block unchanged.
    if (code < 0) {
        LOG_ERROR_RUN("no parameter:%s", word.c_str());
        return -1;
    }
    writeSetting(row.key, word);
    block().*(row.word) = code;
    return 0;
}

// These two words stand in the place of a path. They skip the file checks and go to the camera as
// text, even when the medium is USB.
bool isWord(const std::string& path) { return path == "camera" || path == "no path"; }

// The file of a compared area, checked below its medium; "" when refused.
std::string comparedFile(const std::string& media, const std::string& path)
{
    // Anything other than "sd" is looked up below the USB root, so the caller has to refuse
    // unknown media first.
    return media_path::checkedFile(media == "sd" ? media_path::kSdRoot : media_path::kUsbRoot, path);
}

// Size of a checked file.
long long fileSize(const std::string& path)
{
    struct stat st;
    // A failed stat gives -1, which lets the caller reject missing and empty files with one test,
    // size <= 0.
    return stat(am::devicePath(path).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

// This and the four setters after it change the block only. Nothing is saved through writeSetting,
// and a word other than "on" and "off" returns -1.
int ClZuvoFunctionExecution::setMenuDisplayState(std::string word) { return storeOnOff(word, block().iMenuDisplayState); }
int ClZuvoFunctionExecution::setHightlightState(std::string word) { return storeOnOff(word, block().iHighlightState); }
int ClZuvoFunctionExecution::setMaskState(std::string word) { return storeOnOff(word, block().iMaskState); }
int ClZuvoFunctionExecution::setScrollState(std::string word) { return storeOnOff(word, block().iScrollState); }
int ClZuvoFunctionExecution::setKitchenTimerState(std::string word)
{
    return storeOnOff(word, block().iKitchenTimerState);
}

int ClZuvoFunctionExecution::setMicroscopeState(std::string word)
{
    const int value = onOff(word);
    if (value < 0) {
        return -1;
    }
    if (value == 1) {
        startMicroscopeMode();
    } else {
        stopMicroscopeMode();
    }
    block().iMicroscopeState = value;
    return 0;
}

int ClZuvoFunctionExecution::startMicroscopeMode()
{
    // A frozen picture is released before the camera is changed.
    if (block().iFreezeState == 1) {
        links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // The commands run in order and the first failure ends the mode change; those already sent are
    // not taken back. The stored rotation and brightness are left alone, which is what lets
    // stopMicroscopeMode restore them. Code 0 is the one initStartUpRotation sends for 180
    // degrees.
    if (camera().setRotate(0, r) < 0) {
        LOG_ERROR_RUN("Failed setRotate");
        return -1;
    }
    // 12 lies within the 0 to 18 that initStartUpBrightness accepts. It goes to the camera only,
    // not to the block.
    if (camera().setEvCompensation(12, r) < 0) {
        LOG_ERROR_RUN("Failed setEvCompensation");
        return -1;
    }
    if (camera().setZuvoZoomDirect(12986, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoZoomDirect");
        return -1;
    }
    if (camera().setZuvoFocusDirect(34816, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoFocusDirect");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::stopMicroscopeMode()
{
    // The start-up functions resend the rotation and brightness held in the block, and so replace
    // the fixed microscope values. They also repair a stored value that is out of range.
    if (initStartUpRotation() != 0) {
        LOG_ERROR_RUN("Failed initStartUpRotation");
        return -1;
    }
    if (initStartUpBrightness() != 0) {
        LOG_ERROR_RUN("Failed setEvCompensation");
        return -1;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoZoomDirect(0, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoZoomDirect");
        return -1;
    }
    // Focusing is started only when the autofocus mini state is idle. In another state actFocus is
    // not called and the function still succeeds.
    if (links().getMiniStateByName(mini_event::kAutofocus) == mini_event::AF_IDLE && actFocus(0, "action") != 0) {
        LOG_ERROR_RUN("Failed AF");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setComparePictureState(std::string word)
{
    // States 1 and 2 are the ones in which a comparison is shown, from SD and from USB.
    // setStopComparePicture and setReadyComparePicture rely on these two numbers to decide whether
    // the camera has something to stop.
    static const struct {
        const char* word;
        uint32_t bit;
        int state;
    } kStates[] = {{"sd compare on", REQ_COMPARE_THUMBNAIL, 1},
                   {"usb compare on", REQ_COMPARE_THUMBNAIL, 2},
                   {"compare select media", REQ_COMPARE_ON, 3},
                   {"compare thumbnail", REQ_COMPARE_SELECT_MEDIA, 4},
                   {"off", REQ_COMPARE_EXECUTE, 0}};
    for (const auto& row : kStates) {
        if (word == row.word) {
            // The new state is in the block before the request is raised.
            block().iComparePictureState = row.state;
            ClStateMachine::setRequest(row.bit, 1, 1);
            return 0;
        }
    }
    LOG_ERROR_RUN("no compare state");
    return -1;
}

int ClZuvoFunctionExecution::endShownComparison()
{
    block().iComparePictureFile = 0;
    // setComparePictureFilePath may have turned the camera without touching iRotationState, so the
    // stored angle is applied again here. A failure is only logged, and the comparison is stopped
    // all the same.
    if (setRotationNonStateUpdate(block().iRotationState) != 0) {
        LOG_ERROR_RUN("Failed setRotation");
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().stopComparePicture(r) < 0) {
        LOG_ERROR_RUN("Failed stopComparePicture");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setStopComparePicture()
{
    const int state = block().iComparePictureState;
    // Only states 1 and 2 have a comparison running at the camera. From states 3 and 4 it is
    // enough to switch the state to "off".
    if (state == 1 || state == 2) {
        if (block().iFreezeState == 1) {
            links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
        }
        if (endShownComparison() != 0) {
            // The compare state stays 1 or 2 after a failed stop, so a later call tries the stop
            // again.
            return -1;
        }
    }
    setComparePictureState("off");
    return 0;
}

int ClZuvoFunctionExecution::setReadyComparePicture(std::string word)
{
    const int state = block().iComparePictureState;
    // Ends a shown comparison in the same way as setStopComparePicture, but without releasing a
    // freeze, and then moves to the state the word names.
    if ((state == 1 || state == 2) && endShownComparison() != 0) {
        return -1;
    }
    setComparePictureState(word);
    return 0;
}

int ClZuvoFunctionExecution::sendComparisonResult(bool success)
{
    sendToScreen(IPC_SYSTEM_SCREEN_COMPARE_NOTIFY, "compare picture result", success ? "success" : "ng");
    // Returning -1 for "ng" lets the caller notify the screen and leave in one statement. Whether
    // the message was sent does not affect the result.
    return success ? 0 : -1;
}

int ClZuvoFunctionExecution::setComparePictureFilePath(std::string media, std::string path1, std::string path2,
                                                       std::string path3, std::string path4)
{
    stAllSettingValue_t& s = block();
    if (s.iFreezeState == 1) {
        links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // With 90 or 270 degrees the camera is sent code 2, which initStartUpRotation uses for 0
    // degrees, while iRotationState keeps the user's angle for endShownComparison. With 180 no
    // command is sent and the playback rotation becomes 180.
    if (s.iRotationState == 90 || s.iRotationState == 270) {
        if (camera().setRotate(2, r) < 0) {
            LOG_ERROR_RUN("Failed setRotate");
        }
        s.iPlaybackRotation = 0;
    } else {
        s.iPlaybackRotation = s.iRotationState == 180 ? 180 : 0;
    }
    const std::string paths[4] = {path1, path2, path3, path4};
    {
        // The braces limit the lock to copying the four paths, so it is not held during the camera
        // calls below.
        ClStateMachine& m = machine();
        std::lock_guard<std::mutex> lock(m.m_mtxRequestFields);
        for (int i = 0; i < 4; ++i) {
            m.m_strComparePath[i] = paths[i];
        }
    }
    if (media.empty()) {
        LOG_ERROR_RUN("media info is empty");
        return sendComparisonResult(false);
    }
    // Has to come before the loop, since comparedFile would treat any other medium as USB.
    if (media != "sd" && media != "usb") {
        LOG_ERROR_RUN("unspecified device");
        return sendComparisonResult(false);
    }
    const bool usb = media == "usb";
    // Each area is prepared in turn, and the comparison starts only after all four succeeded. The
    // first failure sends "ng" and ends the function. An area that shows no file has to carry one
    // of the two words, or its path goes through the file check.
    for (unsigned int area = 0; area < 4; ++area) {
        const std::string& path = paths[area];
        std::string file;
        if (!isWord(path)) {
            // Only a non-empty regular file below the medium's root is shown.
            file = comparedFile(media, path);
            if (file.empty() || fileSize(file) <= 0) {
                return sendComparisonResult(false);
            }
        }
        UINT32 buffer = kFilePathBuffer;
        // SD files and the two words are handed over as text in the common buffer. A USB file is
        // handed over by content, through the area's own buffer.
        if (!usb || isWord(path)) {
            const std::string text = isWord(path) ? path : file;
            if (camera().writeString(kFilePathBuffer, text.c_str()) < 0) {
                LOG_ERROR_RUN("Failed writeString");
                return sendComparisonResult(false);
            }
        } else {
            buffer = kUsbPictureBuffers[area];
            // The size goes first and the picture follows behind its four bytes. For area 1 the
            // size is at 0xC9000000 and the file at 0xC9000004.
            if (camera().setUsbStillImageFileSize(buffer, static_cast<UINT32>(fileSize(file))) < 0) {
                LOG_ERROR_RUN("Failed setUsbStillImageFileSize");
                return sendComparisonResult(false);
            }
            if (camera().usbPlayback(buffer + 4, file.c_str()) < 0) {
                LOG_ERROR_RUN("Failed usbPlayback");
                return sendComparisonResult(false);
            }
        }
        if (camera().setReadyComparePicture(buffer, area, r) < 0) {
            LOG_ERROR_RUN("Failed setReadyComparePicture");
            return sendComparisonResult(false);
        }
    }
    if (camera().startComparePicture(usb ? 1 : 0, r) < 0) {
        LOG_ERROR_RUN("Failed startComparePicture");
        return sendComparisonResult(false);
    }
    // Set only after the camera has started. State 1 or 2 from here on makes the stop functions
    // end the comparison at the camera.
    setComparePictureState(usb ? "usb compare on" : "sd compare on");
    bool live = false;
    for (const auto& path : paths) {
        live = live || path == "camera";
    }
    s.iComparePictureFile = live ? 1 : 0;
    // Without a "camera" area the playback rotation returns to 0. Four files shown at a stored
    // angle of 180 therefore get 180 further up and 0 here.
    if (!live) {
        s.iPlaybackRotation = 0;
    }
    sendComparisonResult(true);
    return 0;
}

int ClZuvoFunctionExecution::setSelectedPen(std::string word)
{
    const int result = applyPenSetting({"selected pen", &stAllSettingValue_t::iSelectedPen, kPens, 2}, word);
    if (result == 0) {
        // A result of 0 proves the word is "pen1" or "pen2", so a two-way choice is enough.
        LOG_DEBUG(word == "pen1" ? "pen1 is selected" : "pen2 is selected");
    }
    return result;
}

int ClZuvoFunctionExecution::setPen1Color(std::string word)
{
    return applyPenSetting({"pen1 color", &stAllSettingValue_t::iPen1Color, kColors, 3}, word);
}

int ClZuvoFunctionExecution::setPen2Color(std::string word)
{
    return applyPenSetting({"pen2 color", &stAllSettingValue_t::iPen2Color, kColors, 3}, word);
}

int ClZuvoFunctionExecution::setPen1Thickness(std::string word)
{
    return applyPenSetting({"pen1 thickness", &stAllSettingValue_t::iPen1Thickness, kThickness, 3}, word);
}

int ClZuvoFunctionExecution::setPen2Thickness(std::string word)
{
    return applyPenSetting({"pen2 thickness", &stAllSettingValue_t::iPen2Thickness, kThickness, 3}, word);
}

int ClZuvoFunctionExecution::setSizeOfEraser(std::string word)
{
    return applyPenSetting({"size of eraser", &stAllSettingValue_t::iEraserSize, kEraser, 3}, word);
}

int ClZuvoFunctionExecution::setTabletAvailability(std::string word)
{
    if (word == "enable" || word == "disable") {
        // Kept in the block only and not saved; setMenuState reads it to decide whether the menu
        // may appear.
        block().iTabletAvailability = word == "enable" ? 1 : 0;
        return 0;
    }
    LOG_ERROR_RUN("no parameter:%s", word.c_str());
    return -1;
}

int ClZuvoFunctionExecution::setDestinationNotify(std::string region)
{
    std::lock_guard<std::mutex> lock(s_mtxLibrary);
    ClStateMachine& m = machine();
    {
        // Taken while s_mtxLibrary is held. Code that needs both has to lock them in this order,
        // or two threads can block each other. The inner lock ends before the request is raised,
        // and the region is already in place by then.
        std::lock_guard<std::mutex> fields(m.m_mtxRequestFields);
        m.m_strDestination = region;
    }
    ClStateMachine::setRequest(REQ_DESTINATION_NOTIFY, 1, 1);
    LOG_DEBUG("destination decide!");
    return 0;
}

int ClZuvoFunctionExecution::setEnterNotify()
{
    sendToScreen(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, "operation key notify", "enter");
    return 0;
}

int ClZuvoFunctionExecution::setMenuState()
{
    const stAllSettingValue_t& s = block();
    const int state = links().currentStateId();
    // The menu is suppressed in these conditions, and the caller gets 0 just as if it had been
    // shown. The range 16 to 21 runs from STATE_RESOLUTION_SWITCHING to STATE_CAMERA_WITHOUT_IDLE.
    if (state == AbstFunctionLinks::kNoState || s.iRecordState == 1 || s.iSwitchInputState == 5 ||
        s.iMassStorageState == 1 || s.iStillCapturedState == 1 || (state >= 16 && state <= 21)) {
        return 0;
    }
    bool mainMenu = false;
    if (s.iSwitchInputState == 11) {
        // On input 11 a disabled tablet is answered with a "menu" note of status "ng" instead of
        // the menu.
        if (s.iTabletAvailability == 0) {
            sendToScreen(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, "menu", Json{{"status", "ng"}, {"result", ""}});
            return 0;
        }
        mainMenu = s.iUvcModeState != 1;
    } else {
        // On other inputs iUvcModeState 1 blocks the menu, except on input 0 with the tablet
        // enabled. Input 0 with tablet 1 shows it; input 1 with tablet 1 does not.
        mainMenu = s.iUvcModeState != 1 || (s.iSwitchInputState == 0 && s.iTabletAvailability == 1);
    }
    if (!mainMenu) {
        return 0;
    }
    // The one path that returns -1: the menu was due and its message could not be sent.
    return sendToScreen(IPC_SYSTEM_SCREEN_REQ, "screen", "main menu") < 0 ? -1 : 0;
}
