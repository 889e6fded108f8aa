// The 476-byte camera-settings record kept in "/run/shm/camera.conf", and the value codes of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

// The record is a file format shared by every process: each offset below is checked.
constexpr std::size_t SETTING_VERSION_TEXT_SIZE = 16;

// Every member is a four-byte integer or a 16-byte text, so alignment adds no padding and offsets
// follow from declaration order: 90 integers fill bytes 0 to 359, six texts reach 456, and five
// more integers end at 476. Inserting, removing or widening a member moves everything behind it,
// and a process built with the old layout would then read the wrong words.
typedef struct stAllSettingValue_s {
    // Not a plain flag: 2 is nonzero although recording has ended, so a check for a running
    // recording has to compare with RECORD_STATE_RECORDING.
    int32_t iRecordState;                 // 0 not recording, 1 recording, 2 ended at a limit
    int32_t iFreezeState;                 // 0/1
    // Holds the angle itself, unlike iRotationAngleState, which holds a code: 90 degrees is 90
    // here and 0 there, so the two words cannot be copied into each other.
    int32_t iRotationState;               // degrees: 0, 90, 180, 270
    int32_t iLightingState;               // 0 off, 1 on
    int32_t iAntireflectionState;         // 0 off, 1 on
    int32_t iBrightnessState;             // 0 to 18
    // Keeps four bytes occupied so that iResolutionState stays at offset 28; dropping it would
    // shift the rest of the record.
    int32_t iReserved1;                   // always 0
    // The setting uses the codes of eRESOLUTION_SETTING, while the three words after it hold RTOS
    // codes. The two number sets differ, so a setting has to be translated before it is compared
    // with the resolution in effect.
    int32_t iResolutionState;             // eRESOLUTION_SETTING
    int32_t iOutputResolution;            // RTOS resolution code in effect
    int32_t iHdmiMonitorState;            // RTOS resolution code on HDMI (8 for 480p)
    int32_t iRgbMonitorState;             // RTOS resolution code on RGB
    int32_t iAspectRatioState;            // 0 normal, 1 full
    // Zero means that no choice is stored, which is different from flicker correction being off
    // (3).
    int32_t iFlickerState;                // eFLICKER_SETTING
    int32_t iUsbModeState;                // eUSB_MODE_SETTING
    int32_t iSoundSwitchState;            // eAUDIO_SWITCHING_SETTING
    int32_t iSoundVolumeState;            // 0 to 10
    int32_t iSoundBuiltInVolumeState;     // 0 to 10
    int32_t iSoundLineInVolumeState;      // 0 to 10
    int32_t iTouchVolumeState;            // key sound 0 to 10
    int32_t iVideoRecQualityState;        // eRECORDING_QUALITY_SETTING
    int32_t iVideoCompressionTypeState;   // eCOMPRESSION_SETTING
    // Selects normal or time-lapse recording on its own. iTimelapseState cannot tell whether time
    // lapse is on, because its 0 is a valid interval of one minute.
    int32_t iVideoModeState;              // eRECORDING_MODE_SETTING
    int32_t iTimelapseState;              // eTIMELAPSE_SETTING
    int32_t iBacklightOffState;           // eBACKLIGHT_OFF_SETTING
    int32_t iLowPowerMode;                // ePOWER_SAVING_SETTING
    int32_t iLanguageState;               // eLANGUAGE_SETTING
    // A code for the size of the turn, not the current angle; iRotationState carries that in
    // degrees.
    int32_t iRotationAngleState;          // 0 for 90 degrees, 1 for 180 degrees
    int32_t iFreezeImageState;            // picture shown while frozen
    int32_t iAfModeState;                 // eAF_MODE_SETTING
    int32_t iDigitalzoomModeState;        // 0 off, 1 on
    int32_t iWhitebalanceState;           // eWHITE_BALANCE_SETTING
    int32_t iImageModeState;              // eIMAGE_MODE_SETTING
    int32_t iMaskState;                   // 0/1
    // The four mask words share a 0 to 127 scale and are not pixel counts. The range holds for
    // each word by itself and says nothing about sums: start 100 with width 60 has both words in
    // range, yet adds up to 160.
    int32_t iMaskStateStartX;             // 0 to 127
    int32_t iMaskStateStartY;             // 0 to 127
    int32_t iMaskStateWidth;              // 0 to 127
    int32_t iMaskStateHeight;             // 0 to 127
    int32_t iContourCorrectState;         // 0 to 10
    int32_t iContrastState;               // 0 to 10
    int32_t iHdcpSupport;                 // 1 on, 0 off
    // Zero is not one of the codes, so a zero-filled record names no filter position, and a
    // nonzero test is true for both positions; compare with the enumerators. The same goes for
    // iShutterLimit.
    int32_t iNdFilter;                    // eND_FILTER_SETTING
    int32_t iShutterLimit;                // eSHUTTER_LIMIT_SETTING
    int32_t iAutoPowerOn;                 // 0 off, 1 on
    // SD comes before USB here, but iCompareSelect numbers the USB still 1 and the SD still 2, so
    // a value of one word must not be reused for the other.
    int32_t iSaveDestination;             // 0 SD card, 1 USB memory
    int32_t iHighlightState;              // 0/1
    int32_t iScrollState;                 // 0/1
    int32_t iMicroscopeState;             // 0/1
    int32_t iKitchenTimerState;           // 0/1
    int32_t iComparePictureState;         // 0/1
    int32_t iComparePictureFile;          // 0/1
    // Zero is the camera picture, so a nonzero value means that some other source or screen is
    // selected.
    int32_t iSwitchInputState;            // eSWITCH_INPUT
    // Has its own numbering, apart from eSWITCH_INPUT: the USB still is 1 here and 7 there, the SD
    // movie 3 here and 9 there.
    int32_t iCompareSelect;               // 0 comparison, 1 USB still, 2 SD still, 3 SD movie
    // Zero is the one value fixed here, so test for zero or nonzero rather than for a particular
    // running code.
    int32_t iMoviePlaybackState;          // 0 stopped
    int32_t iSdMountState;                // 0/1
    int32_t iUsbMountState;               // 0/1
    int32_t iUsbCableState;               // 1: configured by a host
    int32_t iAfState;                     // autofocus running 0/1
    // Stored in degrees like iRotationState, so half a turn is 180, not the code 1 that
    // iRotationAngleState uses for it.
    int32_t iPlaybackRotation;            // 0 or 180
    int32_t iRepeatMode;                  // 0 off, 1 on
    int32_t iPlaybackVolume;              // 0 to 10
    int32_t iCameraOutputState;           // 0/1
    int32_t iMassStorageState;            // 1 during a mass-storage session
    // 1 while a USB-video state or its preparation is current, else 0; other units call this
    // word iUvcOutputState, iUvcState or iUvcStreamingState: it is this one field.
    int32_t iUvcModeState;
    int32_t iScreenOutputState;           // 0/1
    // Comes from a notice and is separate from iPlaybackTime near the end of the record, which the
    // event service writes.
    int32_t iPlaybackLastTime;            // "last time" of the latest playback-time notice
    int32_t iDestination;                 // eDESTINATION_SETTING
    // The codes start at 2, so a zero-filled record names neither MJPEG nor YUY2.
    int32_t iUvcFormat;                   // eUVC_FORMAT_SETTING
    int32_t iUvcSpeed;                    // eUVC_SPEED_SETTING
    int32_t iUvcResolution;               // USB-video resolution code
    // A code, not a rate: 0 stands for 60 frames per second and 1 for 30, so the larger number is
    // the slower stream.
    int32_t iUvcFramerate;                // eUVC_FRAMERATE_SETTING
    // This word and the two capture sizes after it hold RTOS codes that have no enumeration in
    // this header; the enumerations below must not be used to read them.
    int32_t iUvcUsecase;                  // RTOS use-case code
    int32_t iVideoCapSize;                // RTOS capture-size code
    int32_t iUvcStillCapSize;             // RTOS still-capture-size code
    int32_t iSettingMenuButton;           // setting-menu button enabled
    // The stored preference, while iAutoLockState tells whether the panel is locked at this
    // moment; either can change without the other in the record.
    int32_t iAutoLock;                    // automatic panel lock setting
    int32_t iAutoLockState;               // panel locked now
    int32_t iInternalStillState;          // a still is stored in the internal memory 0/1
    int32_t iWolSettingState;             // wake-on-LAN setting
    int32_t iStillCapturedState;          // 0/1
    int32_t iMenuDisplayState;            // 0/1
    // One less than the pen's number: 0 selects iPen1Color and iPen1Thickness, 1 selects
    // iPen2Color and iPen2Thickness. Both pens keep their values whichever is selected.
    int32_t iSelectedPen;                 // 0 pen 1, 1 pen 2
    int32_t iPen1Color;                   // ePEN_COLOR_SETTING
    int32_t iPen2Color;                   // ePEN_COLOR_SETTING
    int32_t iPen1Thickness;               // ePEN_THICKNESS_SETTING
    int32_t iPen2Thickness;               // ePEN_THICKNESS_SETTING
    int32_t iEraserSize;                  // eERASER_SIZE_SETTING
    int32_t iTabletAvailability;          // 0/1
    // Both ends count, so focus has 18 positions and the zoom scale after it 23. These are steps
    // of a USB-video scale and not the lens units of iZoomPos.
    int32_t iUvcFocusPos;                 // USB-video focus scale 0 to 17
    int32_t iUvcZoomPos;                  // USB-video zoom scale 0 to 22
    int32_t iNoiseReduction;              // 0 off, 1 on
    // The sixteenth byte is needed for the NUL. A text of 16 characters would leave no terminator,
    // and reading it as a C string would run on into cVerLens, which follows directly. The other
    // five texts have the same size and the same limit.
    char cVerKernel[SETTING_VERSION_TEXT_SIZE];      // NUL-terminated, at most 15 characters
    char cVerLens[SETTING_VERSION_TEXT_SIZE];
    char cVerMain[SETTING_VERSION_TEXT_SIZE];
    char cVerPanel[SETTING_VERSION_TEXT_SIZE];
    char cVerRgbOutFpga[SETTING_VERSION_TEXT_SIZE];
    char cVerHdBaseT[SETTING_VERSION_TEXT_SIZE];
    // From here to the end, except for iReserved2, the words belong to the event service. Another
    // process that writes a whole record back from an earlier copy would also put back old
    // positions and times, so it should store just its own fields.
    int32_t iZoomPos;                     // lens units; written by the event service
    int32_t iZoomState;                   // eZOOM_STATE; written by the event service
    // Holds offset 464 so that iPlaybackTime stays at 468.
    int32_t iReserved2;                   // always 0
    int32_t iPlaybackTime;                // seconds; written by the event service
    // In the last four bytes, 472 to 475. A member added after it leaves the offsets intact but
    // changes the record size.
    int32_t iZoomMaxPos;                  // written by the event service
} stAllSettingValue_t;

// Written as a number instead of taken from sizeof, so that the check below compares the structure
// with an independent figure: 95 integers of 4 bytes plus 6 texts of 16 bytes, 380 + 96 = 476.
constexpr std::size_t ALL_SETTING_VALUE_SIZE = 476;

// Catches what the offset checks cannot see, such as a member appended at the end. It works at
// compile time and says nothing about the length of a file found at run time.
static_assert(sizeof(stAllSettingValue_t) == ALL_SETTING_VALUE_SIZE, "stAllSettingValue_t is 476 bytes");
// The size alone would not notice two integers trading places, so each member's offset is pinned
// as well. An offset is the previous one plus the previous member's size; a failing line names the
// first member that moved, and the cause lies at or just before it.
static_assert(offsetof(stAllSettingValue_t, iRecordState) == 0, "iRecordState");
static_assert(offsetof(stAllSettingValue_t, iFreezeState) == 4, "iFreezeState");
static_assert(offsetof(stAllSettingValue_t, iRotationState) == 8, "iRotationState");
static_assert(offsetof(stAllSettingValue_t, iLightingState) == 12, "iLightingState");
static_assert(offsetof(stAllSettingValue_t, iAntireflectionState) == 16, "iAntireflectionState");
static_assert(offsetof(stAllSettingValue_t, iBrightnessState) == 20, "iBrightnessState");
static_assert(offsetof(stAllSettingValue_t, iReserved1) == 24, "iReserved1");
static_assert(offsetof(stAllSettingValue_t, iResolutionState) == 28, "iResolutionState");
static_assert(offsetof(stAllSettingValue_t, iOutputResolution) == 32, "iOutputResolution");
static_assert(offsetof(stAllSettingValue_t, iHdmiMonitorState) == 36, "iHdmiMonitorState");
static_assert(offsetof(stAllSettingValue_t, iRgbMonitorState) == 40, "iRgbMonitorState");
static_assert(offsetof(stAllSettingValue_t, iAspectRatioState) == 44, "iAspectRatioState");
static_assert(offsetof(stAllSettingValue_t, iFlickerState) == 48, "iFlickerState");
static_assert(offsetof(stAllSettingValue_t, iUsbModeState) == 52, "iUsbModeState");
static_assert(offsetof(stAllSettingValue_t, iSoundSwitchState) == 56, "iSoundSwitchState");
static_assert(offsetof(stAllSettingValue_t, iSoundVolumeState) == 60, "iSoundVolumeState");
static_assert(offsetof(stAllSettingValue_t, iSoundBuiltInVolumeState) == 64, "iSoundBuiltInVolumeState");
static_assert(offsetof(stAllSettingValue_t, iSoundLineInVolumeState) == 68, "iSoundLineInVolumeState");
static_assert(offsetof(stAllSettingValue_t, iTouchVolumeState) == 72, "iTouchVolumeState");
static_assert(offsetof(stAllSettingValue_t, iVideoRecQualityState) == 76, "iVideoRecQualityState");
static_assert(offsetof(stAllSettingValue_t, iVideoCompressionTypeState) == 80, "iVideoCompressionTypeState");
static_assert(offsetof(stAllSettingValue_t, iVideoModeState) == 84, "iVideoModeState");
static_assert(offsetof(stAllSettingValue_t, iTimelapseState) == 88, "iTimelapseState");
static_assert(offsetof(stAllSettingValue_t, iBacklightOffState) == 92, "iBacklightOffState");
static_assert(offsetof(stAllSettingValue_t, iLowPowerMode) == 96, "iLowPowerMode");
static_assert(offsetof(stAllSettingValue_t, iLanguageState) == 100, "iLanguageState");
static_assert(offsetof(stAllSettingValue_t, iRotationAngleState) == 104, "iRotationAngleState");
static_assert(offsetof(stAllSettingValue_t, iFreezeImageState) == 108, "iFreezeImageState");
static_assert(offsetof(stAllSettingValue_t, iAfModeState) == 112, "iAfModeState");
static_assert(offsetof(stAllSettingValue_t, iDigitalzoomModeState) == 116, "iDigitalzoomModeState");
static_assert(offsetof(stAllSettingValue_t, iWhitebalanceState) == 120, "iWhitebalanceState");
static_assert(offsetof(stAllSettingValue_t, iImageModeState) == 124, "iImageModeState");
static_assert(offsetof(stAllSettingValue_t, iMaskState) == 128, "iMaskState");
static_assert(offsetof(stAllSettingValue_t, iMaskStateStartX) == 132, "iMaskStateStartX");
static_assert(offsetof(stAllSettingValue_t, iMaskStateStartY) == 136, "iMaskStateStartY");
static_assert(offsetof(stAllSettingValue_t, iMaskStateWidth) == 140, "iMaskStateWidth");
static_assert(offsetof(stAllSettingValue_t, iMaskStateHeight) == 144, "iMaskStateHeight");
static_assert(offsetof(stAllSettingValue_t, iContourCorrectState) == 148, "iContourCorrectState");
static_assert(offsetof(stAllSettingValue_t, iContrastState) == 152, "iContrastState");
static_assert(offsetof(stAllSettingValue_t, iHdcpSupport) == 156, "iHdcpSupport");
static_assert(offsetof(stAllSettingValue_t, iNdFilter) == 160, "iNdFilter");
static_assert(offsetof(stAllSettingValue_t, iShutterLimit) == 164, "iShutterLimit");
static_assert(offsetof(stAllSettingValue_t, iAutoPowerOn) == 168, "iAutoPowerOn");
static_assert(offsetof(stAllSettingValue_t, iSaveDestination) == 172, "iSaveDestination");
static_assert(offsetof(stAllSettingValue_t, iHighlightState) == 176, "iHighlightState");
static_assert(offsetof(stAllSettingValue_t, iScrollState) == 180, "iScrollState");
static_assert(offsetof(stAllSettingValue_t, iMicroscopeState) == 184, "iMicroscopeState");
static_assert(offsetof(stAllSettingValue_t, iKitchenTimerState) == 188, "iKitchenTimerState");
static_assert(offsetof(stAllSettingValue_t, iComparePictureState) == 192, "iComparePictureState");
static_assert(offsetof(stAllSettingValue_t, iComparePictureFile) == 196, "iComparePictureFile");
static_assert(offsetof(stAllSettingValue_t, iSwitchInputState) == 200, "iSwitchInputState");
static_assert(offsetof(stAllSettingValue_t, iCompareSelect) == 204, "iCompareSelect");
static_assert(offsetof(stAllSettingValue_t, iMoviePlaybackState) == 208, "iMoviePlaybackState");
static_assert(offsetof(stAllSettingValue_t, iSdMountState) == 212, "iSdMountState");
static_assert(offsetof(stAllSettingValue_t, iUsbMountState) == 216, "iUsbMountState");
static_assert(offsetof(stAllSettingValue_t, iUsbCableState) == 220, "iUsbCableState");
static_assert(offsetof(stAllSettingValue_t, iAfState) == 224, "iAfState");
static_assert(offsetof(stAllSettingValue_t, iPlaybackRotation) == 228, "iPlaybackRotation");
static_assert(offsetof(stAllSettingValue_t, iRepeatMode) == 232, "iRepeatMode");
static_assert(offsetof(stAllSettingValue_t, iPlaybackVolume) == 236, "iPlaybackVolume");
static_assert(offsetof(stAllSettingValue_t, iCameraOutputState) == 240, "iCameraOutputState");
static_assert(offsetof(stAllSettingValue_t, iMassStorageState) == 244, "iMassStorageState");
// This offset is what identifies the word for units that know it by another name.
static_assert(offsetof(stAllSettingValue_t, iUvcModeState) == 248, "iUvcModeState");
static_assert(offsetof(stAllSettingValue_t, iScreenOutputState) == 252, "iScreenOutputState");
static_assert(offsetof(stAllSettingValue_t, iPlaybackLastTime) == 256, "iPlaybackLastTime");
static_assert(offsetof(stAllSettingValue_t, iDestination) == 260, "iDestination");
static_assert(offsetof(stAllSettingValue_t, iUvcFormat) == 264, "iUvcFormat");
static_assert(offsetof(stAllSettingValue_t, iUvcSpeed) == 268, "iUvcSpeed");
static_assert(offsetof(stAllSettingValue_t, iUvcResolution) == 272, "iUvcResolution");
static_assert(offsetof(stAllSettingValue_t, iUvcFramerate) == 276, "iUvcFramerate");
static_assert(offsetof(stAllSettingValue_t, iUvcUsecase) == 280, "iUvcUsecase");
static_assert(offsetof(stAllSettingValue_t, iVideoCapSize) == 284, "iVideoCapSize");
static_assert(offsetof(stAllSettingValue_t, iUvcStillCapSize) == 288, "iUvcStillCapSize");
static_assert(offsetof(stAllSettingValue_t, iSettingMenuButton) == 292, "iSettingMenuButton");
static_assert(offsetof(stAllSettingValue_t, iAutoLock) == 296, "iAutoLock");
static_assert(offsetof(stAllSettingValue_t, iAutoLockState) == 300, "iAutoLockState");
static_assert(offsetof(stAllSettingValue_t, iInternalStillState) == 304, "iInternalStillState");
static_assert(offsetof(stAllSettingValue_t, iWolSettingState) == 308, "iWolSettingState");
static_assert(offsetof(stAllSettingValue_t, iStillCapturedState) == 312, "iStillCapturedState");
static_assert(offsetof(stAllSettingValue_t, iMenuDisplayState) == 316, "iMenuDisplayState");
static_assert(offsetof(stAllSettingValue_t, iSelectedPen) == 320, "iSelectedPen");
static_assert(offsetof(stAllSettingValue_t, iPen1Color) == 324, "iPen1Color");
static_assert(offsetof(stAllSettingValue_t, iPen2Color) == 328, "iPen2Color");
static_assert(offsetof(stAllSettingValue_t, iPen1Thickness) == 332, "iPen1Thickness");
static_assert(offsetof(stAllSettingValue_t, iPen2Thickness) == 336, "iPen2Thickness");
static_assert(offsetof(stAllSettingValue_t, iEraserSize) == 340, "iEraserSize");
static_assert(offsetof(stAllSettingValue_t, iTabletAvailability) == 344, "iTabletAvailability");
static_assert(offsetof(stAllSettingValue_t, iUvcFocusPos) == 348, "iUvcFocusPos");
static_assert(offsetof(stAllSettingValue_t, iUvcZoomPos) == 352, "iUvcZoomPos");
static_assert(offsetof(stAllSettingValue_t, iNoiseReduction) == 356, "iNoiseReduction");
// 90 integers come before the texts: 90 * 4 = 360.
static_assert(offsetof(stAllSettingValue_t, cVerKernel) == 360, "cVerKernel");
// Between the texts the step is 16 bytes instead of 4, so changing SETTING_VERSION_TEXT_SIZE
// breaks the checks from here on.
static_assert(offsetof(stAllSettingValue_t, cVerLens) == 376, "cVerLens");
static_assert(offsetof(stAllSettingValue_t, cVerMain) == 392, "cVerMain");
static_assert(offsetof(stAllSettingValue_t, cVerPanel) == 408, "cVerPanel");
static_assert(offsetof(stAllSettingValue_t, cVerRgbOutFpga) == 424, "cVerRgbOutFpga");
static_assert(offsetof(stAllSettingValue_t, cVerHdBaseT) == 440, "cVerHdBaseT");
// 360 + 6 * 16 = 456, a multiple of 4, so the integers resume without padding.
static_assert(offsetof(stAllSettingValue_t, iZoomPos) == 456, "iZoomPos");
static_assert(offsetof(stAllSettingValue_t, iZoomState) == 460, "iZoomState");
static_assert(offsetof(stAllSettingValue_t, iReserved2) == 464, "iReserved2");
static_assert(offsetof(stAllSettingValue_t, iPlaybackTime) == 468, "iPlaybackTime");
static_assert(offsetof(stAllSettingValue_t, iZoomMaxPos) == 472, "iZoomMaxPos");

// Value codes of the fields; the numbers are part of the file format.
enum eRESOLUTION_SETTING {
    // The numbers do not rank the picture sizes: UHD is 2, while the smaller FHD is 4 and XGA 5.
    // Compare for equality, not with less or greater.
    RESOLUTION_SETTING_AUTO = 0,
    RESOLUTION_SETTING_HD = 1,
    RESOLUTION_SETTING_UHD = 2,
    RESOLUTION_SETTING_UXGA = 3,
    RESOLUTION_SETTING_FHD = 4,
    RESOLUTION_SETTING_XGA = 5,
    // Codes 6 to 8 have no enumerator, so a table indexed by this code needs ten entries or a
    // range check that allows for the gap.
    RESOLUTION_SETTING_AUTO2 = 9,
};

// The record stores these codes as int32_t, so an enumerator can be assigned directly, but a word
// read from the file may hold a number that no enumerator names; a switch over it needs a default
// case.
enum eFLICKER_SETTING {
    FLICKER_SETTING_NOT_SET = 0,
    FLICKER_SETTING_50HZ = 1,
    FLICKER_SETTING_60HZ = 2,
    FLICKER_SETTING_OFF = 3,
};

enum eUSB_MODE_SETTING {
    USB_MODE_SETTING_UVC = 0,
    USB_MODE_SETTING_MASS_STORAGE = 1,
};

enum eAUDIO_SWITCHING_SETTING {
    // Zero is a real source and off is 3, so a nonzero test does not tell whether sound is on.
    AUDIO_SWITCHING_SETTING_INTERNAL = 0,
    AUDIO_SWITCHING_SETTING_EXTERNAL = 1,
    AUDIO_SWITCHING_SETTING_HDMI = 2,
    AUDIO_SWITCHING_SETTING_OFF = 3,
    AUDIO_SWITCHING_SETTING_LINE = 4,
};

// Quality falls as the code rises: 0 is the finest, 4 the most economical.
enum eRECORDING_QUALITY_SETTING {
    RECORDING_QUALITY_SETTING_SUPER_FINE = 0,
    RECORDING_QUALITY_SETTING_FINE = 1,
    RECORDING_QUALITY_SETTING_STANDARD = 2,
    RECORDING_QUALITY_SETTING_BASIC = 3,
    RECORDING_QUALITY_SETTING_ECONOMY = 4,
};

enum eCOMPRESSION_SETTING {
    COMPRESSION_SETTING_HEVC = 0,
    COMPRESSION_SETTING_H264 = 1,
};

enum eRECORDING_MODE_SETTING {
    RECORDING_MODE_SETTING_NORMAL = 0,
    RECORDING_MODE_SETTING_TIMELAPSE = 1,
};

// The codes are not proportional to the intervals: 0 to 5 stand for 1, 10, 30, 60, 180 and 360
// minutes, so a duration has to be looked up. There is no code for off; iVideoModeState decides
// that.
enum eTIMELAPSE_SETTING {
    TIMELAPSE_SETTING_1MIN = 0,
    TIMELAPSE_SETTING_10MIN = 1,
    TIMELAPSE_SETTING_30MIN = 2,
    TIMELAPSE_SETTING_1HOUR = 3,
    TIMELAPSE_SETTING_3HOUR = 4,
    TIMELAPSE_SETTING_6HOUR = 5,
};

// Here 0 does mean off, and codes 1 to 4 stand for 30, 60, 300 and 600 seconds.
enum eBACKLIGHT_OFF_SETTING {
    BACKLIGHT_OFF_SETTING_OFF = 0,
    BACKLIGHT_OFF_SETTING_30SEC = 1,
    BACKLIGHT_OFF_SETTING_1MIN = 2,
    BACKLIGHT_OFF_SETTING_5MIN = 3,
    BACKLIGHT_OFF_SETTING_10MIN = 4,
};

// Similar to the time-lapse codes but not interchangeable with them: 3 is two hours here and one
// hour there.
enum ePOWER_SAVING_SETTING {
    POWER_SAVING_SETTING_OFF = 0,
    POWER_SAVING_SETTING_30MIN = 1,
    POWER_SAVING_SETTING_1HOUR = 2,
    POWER_SAVING_SETTING_2HOUR = 3,
    POWER_SAVING_SETTING_3HOUR = 4,
};

enum eLANGUAGE_SETTING {
    LANGUAGE_SETTING_ENGLISH = 0,
    LANGUAGE_SETTING_JAPANESE = 1,
    LANGUAGE_SETTING_GERMAN = 2,
    LANGUAGE_SETTING_FRENCH = 3,
    LANGUAGE_SETTING_CHINESE = 4,
};

enum eAF_MODE_SETTING {
    AF_MODE_SETTING_ONCE = 0,
    AF_MODE_SETTING_ZOOM_SYNC = 1,
    AF_MODE_SETTING_ALWAYS = 2,
};

enum eWHITE_BALANCE_SETTING {
    WHITE_BALANCE_SETTING_AUTO = 0,
    WHITE_BALANCE_SETTING_ONE_PUSH = 1,
    WHITE_BALANCE_SETTING_FLUORESCENT_LAMP = 2,
    WHITE_BALANCE_SETTING_OUTDOOR = 3,
    WHITE_BALANCE_SETTING_INDOOR = 4,
};

enum eIMAGE_MODE_SETTING {
    IMAGE_MODE_SETTING_STANDARD = 0,
    IMAGE_MODE_SETTING_EMPHASIS = 1,
    IMAGE_MODE_SETTING_COLOR = 2,
    IMAGE_MODE_SETTING_BLACK_WHITE = 3,
    IMAGE_MODE_SETTING_PROJECTOR = 4,
};

// Both codes are nonzero, and the larger one means that the filter is out of the light path.
enum eND_FILTER_SETTING {
    ND_FILTER_SETTING_INSERTED = 2,
    ND_FILTER_SETTING_EJECTED = 3,
};

enum eSHUTTER_LIMIT_SETTING {
    // On is 2 and off is 3, unlike the 0/1 switches of the record, so the value cannot be used as
    // a truth value.
    SHUTTER_LIMIT_SETTING_ON = 2,
    SHUTTER_LIMIT_SETTING_OFF = 3,
};

enum eSWITCH_INPUT {
    SWITCH_INPUT_CAMERA = 0,
    // Codes 1 to 4 have no enumerator; keep the gap, since renumbering would change the meaning of
    // stored records.
    SWITCH_INPUT_EXTERNAL = 5,
    SWITCH_INPUT_PLAY_SELECTION = 6,
    SWITCH_INPUT_STILL_PLAYBACK_USB = 7,
    SWITCH_INPUT_STILL_PLAYBACK_SD = 8,
    // Movie playback is listed for the SD card alone, whereas stills have one code for USB and one
    // for SD.
    SWITCH_INPUT_MOVIE_PLAYBACK_SD = 9,
    SWITCH_INPUT_THUMBNAIL = 10,
    SWITCH_INPUT_WHITEBOARD = 11,
};

// Codes of single fields that name no shared enumeration of their own.
enum eRECORD_STATE {
    RECORD_STATE_NOT_RECORDING = 0,
    RECORD_STATE_RECORDING = 1,
    // Distinguishes a recording that ended at a limit from one that is simply not running, which 0
    // stands for.
    RECORD_STATE_LIMIT_REACHED = 2,
};

enum eDESTINATION_SETTING {
    DESTINATION_SETTING_JP = 0,
    DESTINATION_SETTING_US = 1,
    DESTINATION_SETTING_EU = 2,
    DESTINATION_SETTING_AS = 3,
};

enum eUVC_FORMAT_SETTING {
    UVC_FORMAT_SETTING_MJPEG = 2,
    UVC_FORMAT_SETTING_YUY2 = 3,
};

enum eUVC_SPEED_SETTING {
    UVC_SPEED_SETTING_HIGH = 0,
    UVC_SPEED_SETTING_SUPER = 1,
};

enum eUVC_FRAMERATE_SETTING {
    UVC_FRAMERATE_SETTING_60FPS = 0,
    UVC_FRAMERATE_SETTING_30FPS = 1,
};

// One set of colour codes serves both pens, so equal values in iPen1Color and iPen2Color mean
// equal colours.
enum ePEN_COLOR_SETTING {
    PEN_COLOR_SETTING_RED = 0,
    PEN_COLOR_SETTING_BLUE = 1,
    PEN_COLOR_SETTING_BLACK = 2,
};

enum ePEN_THICKNESS_SETTING {
    PEN_THICKNESS_SETTING_THIN = 0,
    PEN_THICKNESS_SETTING_STANDARD = 1,
    PEN_THICKNESS_SETTING_THICK = 2,
};

enum eERASER_SIZE_SETTING {
    ERASER_SIZE_SETTING_SMALL = 0,
    ERASER_SIZE_SETTING_STANDARD = 1,
    ERASER_SIZE_SETTING_LARGE = 2,
};

// Both 1 and 2 differ from stop, so a test for a zoom that is not stopped should compare with
// ZOOM_STATE_STOP instead of ZOOM_STATE_START.
enum eZOOM_STATE {
    ZOOM_STATE_STOP = 0,
    ZOOM_STATE_START = 1,
    ZOOM_STATE_WORKING = 2,
};
