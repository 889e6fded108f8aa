// The hub's function library: device actions and settings between the callers and the camera link.
#pragma once

#include "functionLinks.h"
#include "zuvocamlink_frame.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct stAllSettingValue_s;

// Every operation but formatTwoDigits returns 0 on success and -1 on failure (the marker-file
// and camera.json removals also -2, as documented). Operations run on their caller's thread.
class ClZuvoFunctionExecution {
public:
    // Creates the one object when none exists; 0.
    static int create_instance();
    // The object; null before create_instance.
    static ClZuvoFunctionExecution* getInstance();
    // The hub's links (borrowed, they must outlive every later operation); null: none.
    static void setLinks(AbstFunctionLinks* links);
    // The links in use (a hub without them when none are set); the hub's other parts read the
    // current state's id through them too, so that one seam serves the whole hub.
    static AbstFunctionLinks& links();

    static std::string formatTwoDigits(unsigned int value);

    // --- Start-up sequence (zvStartup.cpp) ---
    int initStartup();
    int initStartUpOutputResolution();
    int initStartUpStillCaptureSize();
    int initStartUpBrightness();
    int initStartUpFlickerMode();
    int initStartUpMicSelection();
    int initStartUpAudioVolume();
    int initStartUpTimeLapse();
    int initStartUpBacklightOffTime();
    int initStartUpPowerSavingMode();
    int initStartUpLanguage();
    int initStartUpWhiteBalance();
    int initStartUpImageMode();
    int initStartUpContourCorrect();
    int initStartUpContrast();
    int initStartUpNoiseReductionMode();
    int initStartUpTimeSetting();
    int initStartUpAfMode();
    int initStartUpRotation();
    int initStartUpResolution();
    int initStartUpAspectRatio();
    int initStartUpUsbMode();
    int initStartUpDigitalZoomMode();
    int initStartUpSupportHdcp();

    // --- Video-recording configuration (zvRecording.cpp) ---
    int initVideoRecordingSetting();
    int updateVideoRecordingSetting(unsigned int* uiParam);
    int updateVideoRecordingSettingForHdmi(unsigned int* uiParam);
    int setStartUpVideoCaptureEnable(unsigned int* uiParam);
    int setStartUpVideoCaptureSize(unsigned int* uiParam);
    int setStartUpVideoCaptureSizeForHdmi(unsigned int* uiParam, eCAMLINK_SET_PREVIEW_CONF_USECASE usecase);
    int setStartUpFrameRate(unsigned int* uiParam);
    int setStartUpBitrate(unsigned int* uiParam);
    int initStartUpVideoCaptureEnable();
    int initStartUpVideoCaptureSize();
    int initStartUpFrameRate();
    int initStartUpBitrate();
    int initStartUpVideoConfGOP();
    int setRecordingQuality(int value);
    int setVideoCompressionMethod(int value);
    int setTimeLapse(int value);
    int setRecordMode(int value);

    // --- Camera settings (zvCameraSettings.cpp) ---
    int setAudioSwitching(int value);
    int setPowerSavingMode(int value);
    int setBacklightOffSetting(int value);
    int setLanguage(int value);
    int setRotationAngle(int value);
    int setAutoFocusMode(int value);
    int setWhiteBalanceMode(int value);
    int setImageMode(int value);
    int setSaveDestination(int value);
    int setShutterLimit(int value);
    int setNdFilter(std::string word, unsigned int* uiParam);
    int setVideoPlaybackRepeatSetting(int value);
    int setAspectRatio(int value);
    int setFlickerMode(int value);
    int setAudioVolume(int value);
    int setOpeVolume(int value, bool sound);
    int setDigitalZoomMode(int value);
    int setNoiseReductionMode(bool value);
    int setContourCorrect(int value);
    int setContrast(int value);
    int setHDCP(int value);
    int setAutoPowerOn(int value);
    int setBrightness(int value);
    int setImageMask(int x, int y, int width, int height, std::string state);
    int setVideoPlaybackVolumeSetting(std::string word);
    int setMovieAudioOutput();
    int setCameraAudioOutput();
    int setSpecialAudioSetting();
    int setFactorySettingForAdjustment(unsigned int* uiParam);

    // --- Camera actions (zvActions.cpp) ---
    int actZoom(int value, std::string action);
    int actFocus(int value, std::string action);
    int actFreeze(int value);
    int actFreezeByStateController();
    int actFreezeOff();
    int setMoveFreeze(int value);
    int actRecording(std::string action);
    int actCapture(int destination);
    int setRotation(int angle);
    int setRotationNonStateUpdate(int angle);
    int setRotationHdmiInput(int angle);
    int setRotationStill(int angle);
    int setSwitchInput(int input);
    int setAspectRatioForSwitchInput(unsigned int* uiParam);
    int setUsecaseForRecording(unsigned int* uiParam);
    int setResolution(std::string word);
    int requestResolutionChange();
    int actSwitchingLED(int value);
    int setAntiReflection(int value);
    // The file number must be a decimal int; a text that is not, or a path that fails the
    // media check, gives -1 and stores nothing.
    int setPlaybackStill(std::string media, std::string path, std::string number, std::string type);
    int setVideoPlaybackStart();
    int setVideoPlaybackPause();
    int setPlaybackStop();
    int setUpdatePlaybackTime(int time);
    int setThumbnailDevice();

    // --- System operations (zvSystem.cpp) ---
    int setAliveNotify();
    int resetSpliter();
    int resetSystem();
    int resetForceHdmiInput();
    int createRestartFile();
    int removeRestartFile();
    int checkRestartFile();
    int createWakeupFile();
    int removeWakeupFile();
    int checkWakeupFile();
    int removeCameraJsonFile();
    int setFactorySetting(unsigned int* uiParam);
    // Texts too short to cut give -1, as do fields that are not all digits.
    int setTimeSetting(std::string date, std::string time, unsigned int* uiParam);
    int setTimeSettingForScreen(std::string dateTime, unsigned int* uiParam);
    int formatUSBMemory();
    int actPowerOff();
    // The power-off's camera modes: idle (2, 1) and standby (15), a running recording and a pending
    // save given their time first; also a hub's start that finds a power-off begun; 0 or -1, logged.
    int sendStandbyModes();
    int setUSBMode(int mode);
    int forcedFunctionStop();
    // The screen of the camera's picture with no menu, when the picture is the camera's (the forced stop's
    // end, a refused power-off's closing scene taken back).
    void showCameraLive();
    // A refused power-off's closing scene taken back: the screen of the source shown (the live picture,
    // also in the region choice, the play selection, the thumbnails) as its state's entry shows it.
    void showSourceScreen();
    int forcedFunctionStopForPlaybackMode();
    int setSettingMenuButtonEnable(std::string word);
    int setAutoLock(std::string word);
    int setAutoLockState(std::string word);
    int setWolSettingState(std::string word);

    // --- Compare picture, microscope, pens and screen notes (zvScreenNotes.cpp) ---
    int setMenuDisplayState(std::string word);
    int setHightlightState(std::string word);
    int setMaskState(std::string word);
    int setScrollState(std::string word);
    int setKitchenTimerState(std::string word);
    int setMicroscopeState(std::string word);
    int startMicroscopeMode();
    int stopMicroscopeMode();
    int setComparePictureState(std::string word);
    int setReadyComparePicture(std::string word);
    int setStopComparePicture();
    int setComparePictureFilePath(std::string media, std::string path1, std::string path2, std::string path3,
                                  std::string path4);
    int setSelectedPen(std::string word);
    int setPen1Color(std::string word);
    int setPen2Color(std::string word);
    int setPen1Thickness(std::string word);
    int setPen2Thickness(std::string word);
    int setSizeOfEraser(std::string word);
    int setTabletAvailability(std::string word);
    int setDestinationNotify(std::string region);
    int setEnterNotify();
    int setMenuState();

    // The names other parts of the hub use for the same operations.
    int actLightingSwitch(int value) { return actSwitchingLED(value); }
    int actAntireflection(int value) { return setAntiReflection(value); }
    int actAutoLock(std::string word) { return setAutoLockState(std::move(word)); }
    int setRepeatMode(int value) { return setVideoPlaybackRepeatSetting(value); }
    int setLcdFreeze(int value) { return setMoveFreeze(value); }
    int setPlayParam(std::string media, std::string path, std::string number, std::string type)
    {
        return setPlaybackStill(std::move(media), std::move(path), std::move(number), std::move(type));
    }
    int actPlay() { return setVideoPlaybackStart(); }
    int actPause() { return setVideoPlaybackPause(); }
    int actStop() { return setPlaybackStop(); }
    int setPlayPoint(int time) { return setUpdatePlaybackTime(time); }
    int setSettingMenuButton(std::string word) { return setSettingMenuButtonEnable(std::move(word)); }
    int setWol(std::string word) { return setWolSettingState(std::move(word)); }
    int setHighlightState(std::string word) { return setHightlightState(std::move(word)); }
    int setThumbnailDeviceNotify() { return setThumbnailDevice(); }

    // The waits of the system operations (1 s and 3 s on the device); tests shorten them.
    static void setWaitScale(double scale);

    ClZuvoFunctionExecution(const ClZuvoFunctionExecution&) = delete;
    ClZuvoFunctionExecution& operator=(const ClZuvoFunctionExecution&) = delete;

private:
    ClZuvoFunctionExecution() = default;

    static std::unique_ptr<ClZuvoFunctionExecution> s_pInstance;
    // Held for their whole run by the operations the library names (settings, recording mode,
    // actRecording, setDestinationNotify).
    static std::mutex s_mtxLibrary;

    // Shared steps of several operations (zvfunctionexecution.cpp and the units).
    int flickerFromRegion(int* cameraValue);
    int rotate(int angle, bool cameraPicture, bool stateChecks, bool halfTurnRefuses, int32_t& stored);
    int endShownComparison();
    int sendComparisonResult(bool success);
    int runRecordingUpdate();
    int configureRecording(unsigned int* uiParam, bool startUp, bool hdmi);
};
