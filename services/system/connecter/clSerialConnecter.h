// The hub's connecter to the serial service: its endpoint, its message map of 63 ids, the hook that
// counts every request as user activity, and the handlers (one row each, serialRequests.h).
#pragma once

#include "am_json.h"
#include "clsvcconnection.h"

#include <cstddef>

class clSerialConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clSerialConnecter* getInstance();

    // Installs the user-activity hook, then connects as the base does.
    int initialize(zmqpp::endpoint_t endpoint) override;

    // 0 when the body names the hub as receiver and the serial service as sender; else -1 with the
    // failed test's line. The handlers make their own "dest" test.
    static int checkRcvComAnalysis(const am::json::Json& body);

    // The test id 2: logged, not answered.
    static int ON_FROM_SERIAL_MESSAGE_TEST(void* message, int length, void* response, int responseLength);

    // Handlers: the whole received record, its length, no response buffer. 0 answered, -1 not.
    // Camera actions; recording and still capture are verdicts of the states later.
    static int ON_IPC_SERIAL_RECORDING_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_CAPTURE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FREEZE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_ROTATION_ACTION(void* message, int length, void* response, int responseLength);
    // Light, anti-reflection, brightness, power, input switch and the lock state.
    static int ON_IPC_SERIAL_LIGHTINGSWITCH_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_ANTIREFLECTION_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_APATURE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_POWER_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SWITCHINPUT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AUTO_LOCK_ACTION(void* message, int length, void* response, int responseLength);
    // Picture and audio settings.
    static int ON_IPC_SERIAL_RESOLUTION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_ASPECTRATIO_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FLICKERMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_USBMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AUDIOSWITCHING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AUDIOVOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_OPERATIONVOLUME_SET(void* message, int length, void* response, int responseLength);
    // Recording and system settings.
    static int ON_IPC_SERIAL_MOVIEQUALITY_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_VIDEOCOMPRESSION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_RECORDINGMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_TIMELAPSETIME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_BACKLIGHTSETTING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_POWERSAVING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_LANGUAGE_SET(void* message, int length, void* response, int responseLength);
    // Lens actions.
    static int ON_IPC_SERIAL_ZOOM_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FOCUS_ACTION(void* message, int length, void* response, int responseLength);
    // Image settings.
    static int ON_IPC_SERIAL_ROTATIONANGLE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_LCDFREEZE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_DIGITALZOOM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_WB_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_IMAGEMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_IMAGEMASK_STATE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_IMAGEMASK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_CONTOURCORRECT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_CONTRAST_SET(void* message, int length, void* response, int responseLength);
    // Device settings and exposure.
    static int ON_IPC_SERIAL_NDFILTER_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AUTO_POWER_ON_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SHUTTERLIMIT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_ISO_GAIN_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SHUTTER_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_EV_COMPENSATION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SETTING_MENU_BUTTON_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_AUTO_LOCK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_WOL_SET(void* message, int length, void* response, int responseLength);
    // Media and system.
    static int ON_IPC_SERIAL_FACTORYVALUE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SDFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_USBFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_TIMESETTING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FACTORYINITIALIZE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_REBOOT_ACTION(void* message, int length, void* response, int responseLength);
    // Device identity in the profile.
    static int ON_IPC_SERIAL_DEVICEID_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_DESTINATION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_SERIAL_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_MACADDRESS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_CREATEDAY_SET(void* message, int length, void* response, int responseLength);
    // Lens adjustment: back focus, EEPROM, focus tilt.
    static int ON_IPC_SERIAL_BACKFOCUS_GET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_BACKFOCUS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_EEPROM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FOCUS_GET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FOCUS_ADJUSTMENT(void* message, int length, void* response, int responseLength);

    static constexpr int IPC_FROM_SERIAL_MESSAGE_TEST = 2;
    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2002";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
