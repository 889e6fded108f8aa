// Screen model: the object the QML user interface binds to, mirroring the settings block and sending menu actions.
#pragma once

#include "am_json.h"
#include "stAllSettingValue.h"

#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// Presents the device's settings and state to the QML user interface, and turns what the user does
// there into numbered messages with JSON bodies. Readers draw on a mutex-guarded copy of the
// settings block or on members owned by the GUI thread, and notify signals make QML read again
// when something has changed. Calls from the hub arrive on other threads and hand their model work
// over through onModelThread, while screen, closing and tablet states are atomics that other
// threads may look at directly. The same class holds the rules for the closing scene in standby,
// the menu and tablet deadlines, and static helpers that read JPEG headers and sort media paths.
class ClDrawImage;
// The three row types, like the Qt and overlay classes around them, appear below only as pointers
// or references, so incomplete types are enough. Adding a member of one of these types by value
// would need its full header here.
struct stScreenPenSetting_t;
struct stScreenSupportFunction_t;
struct stScreenWordSetting_t;
class QDataStream;
class QIODevice;
class QJSEngine;
class QJsonObject;
class QQmlEngine;
class QTimer;
class QTranslator;

// The product this program is built for.
#define AM_PRODUCT_MODEL "Q-47T"

// As a QQuickItem this object belongs to the GUI thread, and QML calls the property readers and
// writers there. Most properties share the one signal changedSetting, so a single emission makes
// QML read again every binding that uses one of them; the readers therefore have to stay cheap.
// QML and the meta-object find properties, signals and invokables by name at run time, so a
// renamed one still compiles in C++ and fails only in the user interface.
class ClScreenMsgProc : public QQuickItem {
    Q_OBJECT

    // The binding table in the meta-object's order.
    Q_PROPERTY(bool is_kd85 READ get_is_kd85 NOTIFY changedSetting)
    Q_PROPERTY(bool is_uhd READ get_is_uhd NOTIFY changedSetting)
    Q_PROPERTY(QString state_scene READ get_state_scene WRITE set_state_scene NOTIFY stateChangedScene)
    Q_PROPERTY(QString state_zoom READ get_state_zoom WRITE set_state_zoom NOTIFY stateChangedZoom)
    Q_PROPERTY(bool state_brightness_lamp READ get_B1_1 WRITE set_B1_1 NOTIFY changedSetting)
    Q_PROPERTY(int state_brightness_aperture READ get_B1_2 WRITE set_B1_2 NOTIFY changedSetting)
    Q_PROPERTY(bool state_brightness_antireflection READ get_B1_3 WRITE set_B1_3 NOTIFY changedSetting)
    Q_PROPERTY(QString state_input READ get_state_input WRITE set_state_input NOTIFY changedSetting)
    Q_PROPERTY(QStringList list_filepath READ get_list_filepath WRITE set_list_filepath NOTIFY changedSetting)
    Q_PROPERTY(QString type_req_file READ get_type_req_file WRITE set_I1_type_req_file)
    Q_PROPERTY(QStringList list_delete READ get_list_delete WRITE set_list_delete NOTIFY changedSetting)
    Q_PROPERTY(bool delete_files READ get_delete_files WRITE set_I1_delete_files)
    Q_PROPERTY(QString play_point READ get_play_point WRITE set_play_point NOTIFY changedSetting)
    Q_PROPERTY(int video_length READ get_video_length WRITE set_ignored_int NOTIFY changedSetting)
    Q_PROPERTY(QString filepath_play READ get_filepath_play WRITE set_filepath_play NOTIFY changedSetting)
    Q_PROPERTY(QString datetime_play READ get_datetime_play WRITE set_datetime_play NOTIFY changedSetting)
    Q_PROPERTY(QString type_req_datetime READ get_type_req_datetime WRITE set_I1_type_req_datetime)
    Q_PROPERTY(QString video_control READ get_video_control WRITE set_I1_video_control)
    Q_PROPERTY(int state_movie_playback READ get_state_movie_playback NOTIFY changedSetting)
    Q_PROPERTY(int state_repeat READ get_state_repeat NOTIFY changedSetting)
    Q_PROPERTY(int size_play_file READ get_size_play_file NOTIFY changedSetting)
    Q_PROPERTY(int state_mount_sd READ get_state_mount_sd WRITE set_state_mount_sd NOTIFY changedSetting)
    Q_PROPERTY(int state_mount_usb READ get_state_mount_usb WRITE set_state_mount_usb NOTIFY changedSetting)
    Q_PROPERTY(QString restore_state_input READ get_restore_state_input WRITE set_restore_state_input NOTIFY changedSetting)
    Q_PROPERTY(int video_playback_vol READ get_video_playback_vol NOTIFY changedSetting)
    Q_PROPERTY(int switch_input_state READ get_switch_input_state NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_01 READ get_S1_01 WRITE set_S1_01 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_02 READ get_S1_02 WRITE set_S1_02 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_03 READ get_S1_03 WRITE set_S1_03 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_04 READ get_S1_04 WRITE set_S1_04 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_05 READ get_S1_05 WRITE set_S1_05 NOTIFY changedSetting)
    Q_PROPERTY(int state_set2_S1_06 READ get_S1_06 WRITE set_S1_06 NOTIFY changedSetting)
    Q_PROPERTY(int state_set2_S1_07 READ get_S1_07 WRITE set_S1_07 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_08 READ get_S1_08 WRITE set_S1_08 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_09 READ get_S1_09 WRITE set_S1_09 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_10 READ get_S1_10 WRITE set_S1_10 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_11 READ get_S1_11 WRITE set_S1_11 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_12 READ get_S1_12 WRITE set_S1_12 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_13 READ get_S1_13 WRITE set_S1_13 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_14 READ get_S1_14 WRITE set_S1_14 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_15 READ get_S1_15 WRITE set_S1_15 NOTIFY changedSetting)
    Q_PROPERTY(bool state_set2_S1_16 READ get_S1_16 WRITE set_S1_16 NOTIFY changedSetting)
    Q_PROPERTY(bool state_set2_S1_17 READ get_S1_17 WRITE set_S1_17 NOTIFY changedSetting)
    Q_PROPERTY(bool state_set2_S1_18 READ get_S1_18 WRITE set_S1_18 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_19 READ get_S1_19 WRITE set_S1_19 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_20 READ get_S1_20 WRITE set_S1_20 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_21 READ get_S1_21 WRITE set_S1_21 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_22 READ get_S1_22 WRITE set_S1_22 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_23 READ get_S1_23 WRITE set_S1_23 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_25 READ get_S1_25 WRITE set_S1_25 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_26 READ get_S1_26 WRITE set_S1_26 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_27_lock READ get_S1_27_lock WRITE set_S1_27_lock NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_S1_28_wol READ get_S1_28_wol WRITE set_S1_28_wol NOTIFY changedSetting)
    Q_PROPERTY(int shutter_limit READ get_shutter_limit WRITE set_shutter_limit NOTIFY changedSetting)
    Q_PROPERTY(int nd_filter READ get_nd_filter WRITE set_nd_filter NOTIFY changedSetting)
    Q_PROPERTY(bool state_switchcable READ get_state_switchcable NOTIFY changedSetting)
    Q_PROPERTY(bool state_massstorage READ get_state_massstorage NOTIFY changedSetting)
    Q_PROPERTY(bool state_uvc READ get_state_uvc NOTIFY changedSetting)
    Q_PROPERTY(bool state_internal_memory READ get_state_internal_memory NOTIFY changedSetting)
    Q_PROPERTY(bool state_memory_play_complete READ get_state_memory_play_complete WRITE set_state_memory_play_complete NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_C1_1 READ get_C1_1 WRITE set_C1_1 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_C1_2 READ get_C1_2 WRITE set_C1_2 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_C1_3 READ get_C1_3 WRITE set_C1_3 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_C1_4 READ get_C1_4 WRITE set_C1_4 NOTIFY changedSetting)
    Q_PROPERTY(QList<int> state_set2_C1_5 READ get_C1_5 WRITE set_C1_5 NOTIFY changedSetting)
    Q_PROPERTY(int state_set2_C1_6 READ get_C1_6 WRITE set_C1_6 NOTIFY changedSetting)
    Q_PROPERTY(int state_set2_C1_7 READ get_C1_7 WRITE set_C1_7 NOTIFY changedSetting)
    Q_PROPERTY(int state_set2_N1_inet READ get_N1_inet WRITE set_N1_inet NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_mac_address READ get_N1_mac_address NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_ipaddress READ get_N1_ipaddress WRITE set_N1_ipaddress NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_netmask READ get_N1_netmask WRITE set_N1_netmask NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_gateway READ get_N1_gateway WRITE set_N1_gateway NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_dns1 READ get_N1_dns1 WRITE set_N1_dns1 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_dns2 READ get_N1_dns2 WRITE set_N1_dns2 NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_N1_hostname READ get_N1_hostname WRITE set_N1_hostname NOTIFY changedSetting)
    Q_PROPERTY(bool write_settings READ get_write_settings WRITE set_N1_write_settings)
    Q_PROPERTY(QString state_set2_P1_3_kernel READ get_P1_3_kernel WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_P1_3_lens READ get_P1_3_lens WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_P1_3_main READ get_P1_3_main WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_P1_3_panel READ get_P1_3_panel WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_P1_3_rgb_en READ get_P1_3_rgb_en WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString state_set2_P1_3_hdbaset READ get_P1_3_hdbaset WRITE set_ignored_text NOTIFY changedSetting)
    Q_PROPERTY(QString product_name READ get_product_name NOTIFY changedSetting)
    Q_PROPERTY(QString serial_number READ get_serial_number NOTIFY changedSetting)
    Q_PROPERTY(QString create_day READ get_create_day NOTIFY changedSetting)
    Q_PROPERTY(QStringList list_license READ get_list_license WRITE set_list_license NOTIFY changedSetting)
    Q_PROPERTY(bool visible_debug READ get_visible_debug WRITE set_visible_debug NOTIFY changedSetting)
    Q_PROPERTY(QString text_debug_log READ get_text_debug_log WRITE set_text_debug_log NOTIFY changedSetting)
    Q_PROPERTY(int zoom_pos READ get_zoom_pos NOTIFY changedSetting)
    Q_PROPERTY(int zoom_state READ get_zoom_state NOTIFY changedSetting)
    Q_PROPERTY(int zoom_max READ get_zoom_max NOTIFY changedSetting)
    Q_PROPERTY(int current_record READ get_current_record NOTIFY changedSetting)
    Q_PROPERTY(int current_freeze READ get_current_freeze NOTIFY changedSetting)
    Q_PROPERTY(int current_rotation READ get_current_rotation NOTIFY changedSetting)
    Q_PROPERTY(int current_rotation_play READ get_current_rotation_play NOTIFY changedSetting)
    Q_PROPERTY(int current_microscope_state READ get_current_microscope_state NOTIFY changedSetting)
    Q_PROPERTY(int current_highlight_state READ get_current_highlight_state NOTIFY changedSetting)
    Q_PROPERTY(int current_mask_state READ get_current_mask_state NOTIFY changedSetting)
    Q_PROPERTY(int current_comparepicture_state READ get_current_comparepicture_state NOTIFY changedSetting)
    Q_PROPERTY(int current_kitchentimer_state READ get_current_kitchentimer_state NOTIFY changedSetting)
    Q_PROPERTY(int current_scroll_state READ get_current_scroll_state NOTIFY changedSetting)
    Q_PROPERTY(int current_menu_state READ get_current_menu_state NOTIFY changedSetting)
    Q_PROPERTY(int current_menu_state2 READ get_current_menu_state2 NOTIFY changedSetting)
    Q_PROPERTY(QML_SCREEN_NAME current_screen_state READ get_current_screen_state NOTIFY changedSetting)
    Q_PROPERTY(int manualfocus READ get_manualfocus WRITE set_manualfocus NOTIFY changedSetting)
    Q_PROPERTY(int state_update READ get_state_update NOTIFY changedSetting)
    Q_PROPERTY(QString initial_component READ get_initial_component WRITE set_initial_component NOTIFY changedSetting)
    Q_PROPERTY(QString af_area READ get_af_area WRITE set_af_area NOTIFY changedSetting)
    Q_PROPERTY(QStringList alert_message_list READ get_alert_message_list WRITE set_alert_message_list NOTIFY changedSetting)
    Q_PROPERTY(QString update_scene_memorysave READ get_update_scene_memorysave NOTIFY changedSetting)
    Q_PROPERTY(QString update_scene_resolution READ get_update_scene_resolution NOTIFY changedSetting)
    Q_PROPERTY(QString update_scene_aspectratio READ get_update_scene_aspectratio NOTIFY changedSetting)
    Q_PROPERTY(QString update_scene_memoryplay READ get_update_scene_memoryplay NOTIFY changedSetting)
    Q_PROPERTY(int internal_memory_data READ get_internal_memory_data NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_microscope READ get_microscope WRITE set_microscope NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_highlight READ get_highlight WRITE set_highlight NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_mask READ get_mask WRITE set_mask NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_comparepicture READ get_comparepicture WRITE set_comparepicture NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_kitchentimer READ get_kitchentimer WRITE set_kitchentimer NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_scroll READ get_scroll WRITE set_scroll NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_selected_pen READ get_selected_pen WRITE set_selected_pen NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_pen1_color READ get_pen1_color WRITE set_pen1_color NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_pen2_color READ get_pen2_color WRITE set_pen2_color NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_pen1_thickness READ get_pen1_thickness WRITE set_pen1_thickness NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_pen2_thickness READ get_pen2_thickness WRITE set_pen2_thickness NOTIFY changedSetting)
    Q_PROPERTY(QString state_set_size_of_eraser READ get_size_of_eraser WRITE set_size_of_eraser NOTIFY changedSetting)
    Q_PROPERTY(bool state_set_icon_pressed_state READ get_icon_pressed_state WRITE set_icon_pressed_state NOTIFY changedSetting)
    Q_PROPERTY(bool notisfy_load_end READ get_notisfy_load_end WRITE set_notisfy_load_end NOTIFY sigChangeMenuMode)
    Q_PROPERTY(bool notisfy_record_state READ get_notisfy_record_state WRITE set_notisfy_record_state NOTIFY sigChangeMenuMode)
    Q_PROPERTY(QString assistant_mode READ get_assistant_mode WRITE set_assistant_mode NOTIFY sigChangeMenuMode)
    Q_PROPERTY(int hidePenCursor READ get_hidePenCursor WRITE startMenuWait NOTIFY sigChangeMenuMode)
    Q_PROPERTY(bool showAllIcon READ get_showAllIcon WRITE set_showAllIcon NOTIFY sigChangeMenuMode)
    Q_PROPERTY(QString destination READ get_destination WRITE setDestination NOTIFY changedSetting)
    Q_PROPERTY(bool use_tablet_enable READ get_use_tablet_enable NOTIFY changedSetting)
    Q_PROPERTY(bool state_noise_reduction READ get_noise_reduction WRITE setNoiseReduction NOTIFY changedSetting)

public:
    // The values are written out because they leave C++ as plain numbers: QML receives them, and
    // m_iCurrentScreen stores them as int. There is no name for 2, 3, 5, 7, 8 and 10, so code that
    // walks the range from 0 upwards has to expect values without an enumerator. Give a new screen
    // a new number rather than moving the existing ones.
    enum QML_SCREEN_NAME {
        QML_SCENE = 0,
        QML_SCENE_BRIGHTNESS = 1,
        QML_SCENE_INPUT_SELECTMEDIA = 4,
        QML_SCENE_INPUT_SELECTMEDIA_SDVIDEO = 6,
        QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER = 9,
        QML_SCENE_INPUT_SELECTMEDIA_COMPARISON = 11,
        QML_SCENE_INPUT_SELECTMEDIA_SDCOMPARISON = 12,
        QML_SCENE_INPUT_SELECTMEDIA_USBCOMPARISON = 13,
        QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU = 14,
        QML_SCENE_SETTING = 15,
        QML_SCENE_SETTING_SYSTEM = 16,
        QML_SCENE_SETTING_CAMERA = 17,
        QML_SCENE_SETTING_PRODUCTINFO = 18,
        QML_SCENE_MENU_SETTING_OSD = 19,
        // The four tablet screens are neighbours, 20 to 23, so a range test from the first to the
        // last covers exactly these four. Inserting another screen between them would change what
        // such a test means.
        QML_SCENE_TABLET_OSD_CAMERA = 20,
        QML_SCENE_TABLET_OSD_WHITEBOARD = 21,
        QML_SCENE_TABLET_OSD_PLAYBACK_STILL = 22,
        QML_SCENE_TABLET_OSD_PLAYBACK_MOVIE = 23,
        // From here to 43 the names all belong to the system settings and from 44 to 53 to the
        // camera settings, but the blocks are not complete: the flicker screen is 57 and the noise
        // reduction screen is 77. A range test over a block has to add those two by name.
        QML_SCENE_SETTING_SYSTEM_RESOLUTION = 24,
        QML_SCENE_SETTING_SYSTEM_ASPECTRATIO = 25,
        QML_SCENE_SETTING_SYSTEM_FLICKER_MODE = 26,
        QML_SCENE_SETTING_SYSTEM_ND_FILTER = 27,
        QML_SCENE_SETTING_SYSTEM_AUDIO_SWITCH = 28,
        QML_SCENE_SETTING_SYSTEM_SOUNDVOL = 29,
        QML_SCENE_SETTING_SYSTEM_RECQUALITY = 30,
        QML_SCENE_SETTING_SYSTEM_RECCOMPRESSION = 31,
        QML_SCENE_SETTING_SYSTEM_RECMODE = 32,
        QML_SCENE_SETTING_SYSTEM_TIMELAPSEINTERVAL = 33,
        QML_SCENE_SETTING_SYSTEM_POWERSAVING = 34,
        QML_SCENE_SETTING_SYSTEM_LANGUAGE = 35,
        QML_SCENE_SETTING_SYSTEM_INITIALIZE = 36,
        QML_SCENE_SETTING_SYSTEM_SDFORMAT = 37,
        QML_SCENE_SETTING_SYSTEM_USBFORMAT = 38,
        QML_SCENE_SETTING_SYSTEM_ROTATION = 39,
        QML_SCENE_SETTING_SYSTEM_MEMORY = 40,
        QML_SCENE_SETTING_SYSTEM_MEMORY_PLAY = 41,
        QML_SCENE_SETTING_SYSTEM_AUTOSTART = 42,
        QML_SCENE_SETTING_SYSTEM_SAVEDESTINATION = 43,
        QML_SCENE_SETTING_CAMERA_AF = 44,
        QML_SCENE_SETTING_CAMERA_DZOOM = 45,
        QML_SCENE_SETTING_CAMERA_WHITEBALANCE = 46,
        QML_SCENE_SETTING_CAMERA_IMAGEMODE = 47,
        QML_SCENE_SETTING_CAMERA_MASK = 48,
        QML_SCENE_SETTING_CAMERA_CONTOURCORRECT = 49,
        QML_SCENE_SETTING_CAMERA_CONTRAST = 50,
        QML_SCENE_SETTING_CAMERA_ANTIREFLECTION = 51,
        QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT = 52,
        QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU = 53,
        QML_SCENE_SETTING_PRODUCTINFO_CAMERA = 54,
        QML_SCENE_SETTING_PRODUCTINFO_LICENSE = 55,
        // Despite its name this is not the highest value: the screens 57 to 77 come after it. Use
        // QML_SCREEN_NUM_MAX as the limit of a loop or table.
        QML_SCENE_END = 56,
        QML_SCENE_SETTING_SYSTEM_FLICKER = 57,
        QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE = 58,
        QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON = 59,
        QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER = 60,
        QML_SCENE_DESTINATION = 61,
        QML_SCENE_MENU_SETTING_OSD_DUMMY = 62,
        // The message screens run without a gap from 63 to 76. The next value, 77, is a camera
        // setting again, so a test for a message screen needs an upper limit as well as a lower
        // one.
        QML_SCENE_MSG_RGB = 63,
        QML_SCENE_MSG_MASSSTORAGE = 64,
        QML_SCENE_MSG_INITIALIZE_SUCCESS = 65,
        QML_SCENE_MSG_INITIALIZE_FAILURE = 66,
        QML_SCENE_MSG_SDFORMAT_SUCCESS = 67,
        QML_SCENE_MSG_SDFORMAT_FAILURE = 68,
        QML_SCENE_MSG_USBFORMAT_SUCCESS = 69,
        QML_SCENE_MSG_USBFORMAT_FAILURE = 70,
        QML_SCENE_MSG_REC_FAILURE = 71,
        QML_SCENE_MSG_REC_FAILURE_FULL = 72,
        QML_SCENE_MSG_SAVE_FAILURE = 73,
        QML_SCENE_MSG_REC_FAILURE_SD_UNPLUG = 74,
        QML_SCENE_MSG_REC_FAILURE_CHANGE_SETTING = 75,
        QML_SCENE_MSG_CAP_FAILURE = 76,
        QML_SCENE_SETTING_CAMERA_NOISE_REDUCTION = 77,
        // One above the highest screen, so an array of this size can be indexed by any screen from
        // 0 to 77; six of its places stay unused because of the unnamed values. It has to move up
        // with each screen added at the end.
        QML_SCREEN_NUM_MAX = 78,
    };
    // Puts the enumerators into the meta-object, which lets QML use the names and lets the
    // property current_screen_state and the invokable setCurrentScreenToC carry the type. It must
    // follow the enum's declaration.
    Q_ENUM(QML_SCREEN_NAME)

    // Message ids this model sends (the screen block of the catalogue).
    static constexpr int IPC_SCREEN_RESOLUTION_SET = 101;
    // These ids travel as a plain int, in send and in sigCommand, so the compiler notices neither
    // a mixed-up id nor one that the receiving side knows under another meaning. Keep existing
    // numbers as they are.
    static constexpr int IPC_SCREEN_ASPECTRATIO_SET = 102;
    static constexpr int IPC_SCREEN_FLICKERMODE_SET = 103;
    static constexpr int IPC_SCREEN_USBMODE_SET = 104;
    static constexpr int IPC_SCREEN_AUDIOSWITCHING_SET = 105;
    static constexpr int IPC_SCREEN_AUDIOVOLUME_SET = 106;
    static constexpr int IPC_SCREEN_OPERATIONVOLUME_SET = 107;
    static constexpr int IPC_SCREEN_MOVIEQUALITY_SET = 108;
    static constexpr int IPC_SCREEN_VIDEOCOMPRESSION_SET = 109;
    static constexpr int IPC_SCREEN_RECORDINGMODE_SET = 110;
    static constexpr int IPC_SCREEN_TIMELAPSETIME_SET = 111;
    static constexpr int IPC_SCREEN_BACKLIGHTSETTING_SET = 112;
    static constexpr int IPC_SCREEN_POWERSAVING_SET = 113;
    static constexpr int IPC_SCREEN_LANGUAGE_SET = 114;
    static constexpr int IPC_SCREEN_FACTORYVALUE_SET = 115;
    static constexpr int IPC_SCREEN_SDFORMAT_ACTION = 116;
    static constexpr int IPC_SCREEN_USBFORMAT_ACTION = 117;
    static constexpr int IPC_SCREEN_TIMESETTING_SET = 118;
    static constexpr int IPC_SCREEN_ROTATIONANGLE_SET = 119;
    static constexpr int IPC_SCREEN_FREEZE_SET = 120;
    static constexpr int IPC_SCREEN_FOCUS_SET = 121;
    static constexpr int IPC_SCREEN_DIGITALZOOM_SET = 122;
    static constexpr int IPC_SCREEN_WB_SET = 123;
    static constexpr int IPC_SCREEN_IMAGEMODE_SET = 124;
    static constexpr int IPC_SCREEN_IMAGEMASK_SET = 125;
    static constexpr int IPC_SCREEN_CONTOURCORRECT_SET = 126;
    static constexpr int IPC_SCREEN_CONTRAST_SET = 127;
    // The numbering jumps from 127 to 130 here, and 135 is left out further down. Look at the
    // whole list before taking a free-looking number for a new message.
    static constexpr int IPC_SCREEN_CAPTURE_ACTION = 130;
    static constexpr int IPC_SCREEN_LIGHTINGSWITCH_ACTION = 131;
    static constexpr int IPC_SCREEN_ANTIREFLECTION_ACTION = 132;
    static constexpr int IPC_SCREEN_BRIGHTNESS_SET = 133;
    static constexpr int IPC_SCREEN_SWITCHINPUT_SET = 134;
    static constexpr int IPC_SCREEN_PLAYPARAM_SET = 136;
    static constexpr int IPC_SCREEN_AFMODE_SET = 137;
    static constexpr int IPC_SCREEN_HDCP_SET = 138;
    static constexpr int IPC_SCREEN_AUTO_POWER_ON_SET = 139;
    static constexpr int IPC_SCREEN_SHUTTER_LIMIT = 140;
    static constexpr int IPC_SCREEN_ND_FILTER = 141;
    static constexpr int IPC_SCREEN_SAVE_DESTINATION = 142;
    static constexpr int IPC_SCREEN_STOP_ACTION = 143;
    static constexpr int IPC_SCREEN_PLAY_ACTION = 144;
    static constexpr int IPC_SCREEN_PAUSE_ACTION = 145;
    static constexpr int IPC_SCREEN_REPEATMODE_SET = 146;
    static constexpr int IPC_SCREEN_VOLUME_SET = 147;
    static constexpr int IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY = 148;
    static constexpr int IPC_SCREEN_PLAYPOINT_SET = 149;
    static constexpr int IPC_SCREEN_HIDE_SPLASH_SET = 150;
    static constexpr int IPC_SCREEN_AUTO_LOCK = 151;
    static constexpr int IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY = 152;
    static constexpr int IPC_SCREEN_WOL_SETTING = 153;
    static constexpr int IPC_SCREEN_MENU_DISPLAY_NOTIFY = 154;
    static constexpr int IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY = 155;
    static constexpr int IPC_SCREEN_MASK_STATE_NOTIFY = 156;
    static constexpr int IPC_SCREEN_SCROLL_STATE_NOTIFY = 157;
    static constexpr int IPC_SCREEN_MICROSCOPE_STATE_NOTIFY = 158;
    static constexpr int IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY = 159;
    static constexpr int IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY = 160;
    static constexpr int IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY = 161;
    static constexpr int IPC_SCREEN_START_COMPARE_PICTURE_SET = 162;
    static constexpr int IPC_SCREEN_SELECTED_PEN_SET = 163;
    static constexpr int IPC_SCREEN_PEN1_COLOR_SET = 164;
    static constexpr int IPC_SCREEN_PEN2_COLOR_SET = 165;
    static constexpr int IPC_SCREEN_PEN1_THICKNESS_SET = 166;
    static constexpr int IPC_SCREEN_PEN2_THICKNESS_SET = 167;
    static constexpr int IPC_SCREEN_SIZE_OF_ERASER_SET = 168;
    static constexpr int IPC_SCREEN_RECORDING_ACTION = 169;
    // Its body says "enable" or "disable". m_bTabletReported remembers whether the last one said
    // "enable", so that reportTabletAvailability can repeat the same answer to a hub that has
    // started anew.
    static constexpr int IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY = 170;
    static constexpr int IPC_SCREEN_ZOOM_ACTION = 171;
    static constexpr int IPC_SCREEN_DESTINATION_NOTIFY = 172;
    static constexpr int IPC_SCREEN_FREEZE_ACTION = 173;
    static constexpr int IPC_SCREEN_ROTATION_ACTION = 174;
    static constexpr int IPC_SCREEN_NOISE_REDUCTION_SET = 175;
    // appendAlertMessage adds to a list for as long as the device runs, and the property
    // alert_message_list hands the whole list to QML at each read. A bound keeps both the memory
    // and the cost of that read from growing.
    static constexpr int kAlertMessagesKept = 100;
    // In milliseconds, the unit QTimer takes: 30000 is half a minute. lockTimerInterval lets a
    // test look at the interval in use.
    static constexpr int kLockTimeoutMs = 30000;
    // Counted in lines, not bytes: at this size a text of 50 lines comes to chunks of 20, 20 and
    // 10, so the last one may be shorter.
    static constexpr int kLicenseChunkLines = 20;

    // The constructor is private, so the object can only be made from inside the class. C++
    // callers reach the model through this function.
    static ClScreenMsgProc* instance();
    // Has the signature Qt expects of a singleton provider for QML. An object returned by such a
    // provider belongs to the QML engine unless its ownership is set to C++, so a change here also
    // touches the question of who deletes the model.
    static QObject* qmlInstance(QQmlEngine* engine, QJSEngine* scriptEngine);

    ~ClScreenMsgProc() override;

    // Message body texts: {"dest": "system", "src": "screen", <member>}.
    static QString compactBody(const std::string& member, const am::json::Json& value);
    // The counterpart of compactBody for Qt's JSON types. The two differ in value type and in the
    // layout of the text, so moving a message from one to the other changes the exact characters
    // sent even where the JSON content is equal.
    static QString indentedBody(const QString& member, const QJsonValue& value);

    // Identity
    bool get_is_kd85() const;
    bool get_is_uhd() const;
    QString get_product_name() const;
    QString get_serial_number() const;
    QString get_create_day() const;

    // Scene, input
    QString get_state_scene() const;
    QString get_state_zoom() const;
    // state_zoom has its own notify signal, stateChangedZoom, so a zoom change can refresh the
    // zoom display without making QML read all the properties tied to changedSetting again.
    void set_state_zoom(const QString& text);
    QString get_state_input() const;
    QString get_restore_state_input() const;
    void set_restore_state_input(const QString& text);
    int get_switch_input_state() const;
    // The screen is kept as an atomic int, so it has to be converted to the enum for QML. It is a
    // different thing from state_scene, which is a text with its own signal.
    QML_SCREEN_NAME get_current_screen_state() const;
    QString get_initial_component() const;
    void set_initial_component(const QString& text);
    int get_current_menu_state() const;
    int get_current_menu_state2() const;

    // Readers of the settings copy and the members
    bool get_B1_1() const;
    // The property table gives these short names their meaning: B1_1 is state_brightness_lamp,
    // B1_2 is state_brightness_aperture and B1_3 is state_brightness_antireflection. Look there
    // first when tracing a QML name to its reader and writer.
    int get_B1_2() const;
    bool get_B1_3() const;
    QStringList get_list_filepath() const;
    void set_list_filepath(const QStringList& list);
    QString get_type_req_file() const;
    QStringList get_list_delete() const;
    void set_list_delete(const QStringList& list);
    // delete_files, type_req_file, type_req_datetime, video_control and write_settings have no
    // notify signal, so a QML binding to one of them is not evaluated again after a change. They
    // work as requests that QML writes, not as state for it to watch.
    bool get_delete_files() const;
    QString get_play_point() const;
    int get_video_length() const;
    QString get_filepath_play() const;
    QString get_datetime_play() const;
    void set_datetime_play(const QString& text);
    QString get_type_req_datetime() const;
    QString get_video_control() const;
    int get_state_movie_playback() const;
    int get_state_repeat() const;
    int get_size_play_file() const;
    int get_state_mount_sd() const;
    void set_state_mount_sd(int state);
    int get_state_mount_usb() const;
    void set_state_mount_usb(int state);
    int get_video_playback_vol() const;
    bool get_state_memory_play_complete() const;
    int get_internal_memory_data() const;

    QString get_S1_01() const;
    QString get_S1_02() const;
    QString get_S1_03() const;
    QString get_S1_04() const;
    QString get_S1_05() const;
    int get_S1_06() const;
    int get_S1_07() const;
    QString get_S1_08() const;
    // This writer stands among the readers and not with the other S1 writers in the settings menu
    // block. The S1 numbers also skip 24, so neither list can be checked by counting.
    void set_S1_08(const QString& text);
    QString get_S1_09() const;
    QString get_S1_10() const;
    QString get_S1_11() const;
    QString get_S1_12() const;
    QString get_S1_13() const;
    QString get_S1_14() const;
    QString get_S1_15() const;
    bool get_S1_16() const;
    bool get_S1_17() const;
    bool get_S1_18() const;
    QString get_S1_19() const;
    QString get_S1_20() const;
    QString get_S1_21() const;
    QString get_S1_22() const;
    QString get_S1_23() const;
    QString get_S1_25() const;
    QString get_S1_26() const;
    QString get_S1_27_lock() const;
    QString get_S1_28_wol() const;
    int get_shutter_limit() const;
    int get_nd_filter() const;
    bool get_state_switchcable() const;
    bool get_state_massstorage() const;
    bool get_state_uvc() const;
    bool get_state_internal_memory() const;
    QString get_C1_1() const;
    QString get_C1_2() const;
    QString get_C1_3() const;
    QString get_C1_4() const;
    QList<int> get_C1_5() const;
    int get_C1_6() const;
    int get_C1_7() const;

    int get_N1_inet() const;
    // QML writes the network fields as separate properties, so between two assignments the set can
    // be half old and half new. Code that uses the fields together must run after the last of them
    // has been written; write_settings is a property of its own for that reason.
    void set_N1_inet(int method);
    QString get_N1_mac_address() const;
    QString get_N1_ipaddress() const;
    void set_N1_ipaddress(const QString& text);
    QString get_N1_netmask() const;
    void set_N1_netmask(const QString& text);
    QString get_N1_gateway() const;
    void set_N1_gateway(const QString& text);
    QString get_N1_dns1() const;
    void set_N1_dns1(const QString& text);
    QString get_N1_dns2() const;
    void set_N1_dns2(const QString& text);
    QString get_N1_hostname() const;
    void set_N1_hostname(const QString& text);
    bool get_write_settings() const;
    void set_N1_write_settings(bool write);

    QString get_P1_3_kernel() const;
    QString get_P1_3_lens() const;
    QString get_P1_3_main() const;
    QString get_P1_3_panel() const;
    QString get_P1_3_rgb_en() const;
    QString get_P1_3_hdbaset() const;
    // Gives the six P1_3 version properties a writer that drops the value. A QML assignment to
    // them is then accepted instead of failing as a write to a read-only property; the shown text
    // stays as it was and no signal is sent.
    void set_ignored_text(const QString&) {}
    // Does the same for video_length, the one int property that takes writes without effect.
    void set_ignored_int(int) {}

    QStringList get_list_license() const;
    void set_list_license(const QStringList& list);
    bool get_visible_debug() const;
    void set_visible_debug(bool visible);
    QString get_text_debug_log() const;
    void set_text_debug_log(const QString& text);

    int get_zoom_pos() const;
    int get_zoom_state() const;
    int get_zoom_max() const;
    int get_current_record() const;
    int get_current_freeze() const;
    int get_current_rotation() const;
    int get_current_rotation_play() const;
    int get_current_microscope_state() const;
    int get_current_highlight_state() const;
    int get_current_mask_state() const;
    int get_current_comparepicture_state() const;
    int get_current_kitchentimer_state() const;
    int get_current_scroll_state() const;
    // manualfocus works as a command, not as a stored value: set_manualfocus receives the step and
    // reading gives 0. QML calls the writer for each assignment without comparing, so assigning 1
    // twice delivers two steps.
    int get_manualfocus() const { return 0; }
    QString get_af_area() const;
    // A constant that keeps the property state_update readable; changedSetting makes QML read it
    // again, but the answer stays 0.
    int get_state_update() const { return 0; }
    QStringList get_alert_message_list() const;
    void set_alert_message_list(const QStringList& list);
    // The four update_scene readers return fixed words, so QML can take the spelling from the
    // model instead of repeating it. Whoever changes one of them must look for the same word
    // wherever it is compared or sent as plain text.
    QString get_update_scene_memorysave() const { return QStringLiteral("MemorySave"); }
    QString get_update_scene_resolution() const { return QStringLiteral("Resolution"); }
    QString get_update_scene_aspectratio() const { return QStringLiteral("AspectRatio"); }
    QString get_update_scene_memoryplay() const { return QStringLiteral("MemoryPlay"); }

    QString get_microscope() const;
    QString get_highlight() const;
    QString get_mask() const;
    QString get_comparepicture() const;
    QString get_kitchentimer() const;
    QString get_scroll() const;
    QString get_selected_pen() const;
    QString get_pen1_color() const;
    QString get_pen2_color() const;
    QString get_pen1_thickness() const;
    QString get_pen2_thickness() const;
    QString get_size_of_eraser() const;
    bool get_icon_pressed_state() const;
    void set_icon_pressed_state(bool pressed);

    bool get_notisfy_load_end() const;
    // The load state, record state, assistant mode, hidePenCursor and showAllIcon share
    // sigChangeMenuMode, apart from changedSetting. Sending changedSetting after a change here
    // would not refresh bindings to these five.
    void set_notisfy_load_end(bool loaded);
    bool get_notisfy_record_state() const;
    void set_notisfy_record_state(bool recording);
    QString get_assistant_mode() const;
    void set_assistant_mode(const QString& mode);
    // The property hidePenCursor is written through startMenuWait: assigning n in QML calls
    // startMenuWait(n), which deals with the menu's wait time. Reading the property gives 0
    // whatever was assigned.
    int get_hidePenCursor() const { return 0; }
    bool get_showAllIcon() const { return true; }
    // The reader beside it returns true in all cases, so a value written here cannot be read back
    // through the property, and a binding to showAllIcon does not change with it.
    void set_showAllIcon(bool);

    QString get_destination() const;
    // QML can read this but not write it, since the property has no writer. The C++ side has
    // setTabletEnable for changes, and m_bTabletEnable is atomic so that other threads can look at
    // it.
    bool get_use_tablet_enable() const;
    bool get_noise_reduction() const;

    // Media files and focus (GUI thread); the hub's stop requests (service-loop thread).
    void set_I1_type_req_file(const QString& type);
    void set_I1_type_req_datetime(const QString& path);
    void set_I1_delete_files(bool remove);
    // C1_1 is written from this block while the other C1 writers are with the camera adjustments
    // below, so a change meant for all C1 settings has to visit both places.
    void set_C1_1(const QString& word);
    void set_manualfocus(int step);
    void set_af_area(const QString& area);
    // These four requests come in on the service loop's thread, where members such as m_strScene
    // must not be touched, because they have no lock. Work on them goes through onModelThread or
    // through a signal to an object of the GUI thread.
    void highlightExecute(const std::string& word);
    void maskExecute(const std::string& word);
    void microscopeExecute(const std::string& word);
    void comparepictureExecute(const std::string& word);
    void compareResultNotified();

    // Playback and the brightness panel (GUI thread)
    void set_B1_1(bool on);
    void set_B1_2(int brightness);
    void set_B1_3(bool on);
    void set_play_point(const QString& text);
    // The control word comes from QML as free text, and the compiler cannot check it against the
    // set of words that mean something. A new word needs its counterpart on the QML side.
    void set_I1_video_control(const QString& word);
    void set_filepath_play(const QString& path);

    // Settings menu (GUI thread)
    void set_S1_01(const QString& word);
    // Most of the menu settings are words rather than numbers. The private helper applyWordSetting
    // takes a table row and a word, so the facts that differ from one setting to another can sit
    // in the row instead of being repeated in each writer.
    void set_S1_02(const QString& word);
    void set_S1_03(const QString& word);
    void set_S1_04(const QString& word);
    void set_S1_05(const QString& word);
    void set_S1_06(int volume);
    void set_S1_07(int volume);
    void set_S1_09(const QString& word);
    void set_S1_10(const QString& word);
    void set_S1_11(const QString& word);
    void set_S1_12(const QString& word);
    void set_S1_13(const QString& word);
    void set_S1_14(const QString& word);
    void set_S1_15(const QString& letter);
    void set_S1_16(bool);
    void set_S1_17(bool);
    void set_S1_18(bool);
    void set_S1_19(const QString& text);
    void set_S1_20(const QString& word);
    void set_S1_21(const QString& word);
    void set_S1_22(const QString& word);
    void set_S1_23(const QString& word);
    void set_S1_25(const QString& word);
    void set_S1_26(const QString& word);
    void set_S1_27_lock(const QString& word);
    void set_S1_28_wol(const QString& word);
    void set_shutter_limit(int limit);
    void set_nd_filter(int filter);

    // Camera adjustments (GUI thread)
    void set_C1_2(const QString& word);
    void set_C1_3(const QString& word);
    void set_C1_4(const QString& word);
    // The mask is one list, not separate numbers. When QML assigns a single element of a list
    // property, the engine reads the list, changes that element and writes the whole list back.
    // Changing three elements one by one thus calls this writer three times, twice with a partly
    // updated mask; assigning a complete list calls it once.
    void set_C1_5(const QList<int>& mask);
    void set_C1_6(int contour);
    void set_C1_7(int contrast);
    void set_state_memory_play_complete(bool complete);

    // Support functions, pens and actions (GUI thread or the overlay's, run on the GUI thread)
    void set_microscope(const QString& word);
    // Support functions are switched by words, and a table row of its own type describes each
    // function to applySupportFunction. stopSupportFunctions covers highlight, mask, microscope
    // and comparison, but not the kitchen timer or the scroll function.
    void set_highlight(const QString& word);
    void set_mask(const QString& word);
    void set_comparepicture(const QString& word);
    void set_kitchentimer(const QString& word);
    void set_scroll(const QString& word);
    // The six pen writers stand in the same order as the message ids 163 to 168: selected pen,
    // colour of pen 1 and 2, thickness of pen 1 and 2, eraser size. Keeping that order makes a
    // writer paired with the wrong id easy to spot.
    void set_selected_pen(const QString& word);
    void set_pen1_color(const QString& word);
    void set_pen2_color(const QString& word);
    void set_pen1_thickness(const QString& word);
    void set_pen2_thickness(const QString& word);
    void set_size_of_eraser(const QString& word);
    void setDestination(const QString& region);
    void setNoiseReduction(bool on);
    // A plain C++ call rather than a property writer, so QML cannot reach it. What was last
    // reported to the hub is kept separately in m_bTabletReported, because the wish and the report
    // can differ for a while.
    void setTabletEnable(bool enable);
    void setFreezeAction();
    void setRotationAction();

    // Picture reader: just enough of a JPEG file, without decoding it; no member is used, so the
    // picture checker and the thumbnail provider share it. Buffer readers take the buffer's
    // length: an entry or value past its end counts as absent and ends the walk.
    static constexpr int kOrderLittle = 1234;
    // The order code decides how the bytes of a number are joined: the bytes 01 02 make 513 with
    // kOrderLittle and 258 with kOrderBig. A wrong code gives believable but false counts and
    // offsets, so the 0 that exifByteOrder returns for an unknown mark has to be caught before a
    // walk starts.
    static constexpr int kOrderBig = 4321;
    // File and stream are passed together: when the stream is built on that file, both share one
    // read position, and a seek on the file moves the next read of the stream. JPEG stores its
    // segment lengths high byte first, which is also QDataStream's default. The length counts its
    // own two bytes, so a segment of length 16 has 14 more bytes to skip.
    static int readAppMarker(QIODevice& file, QDataStream& stream);
    // The two values come back through the reference parameters, beside the int result. Callers
    // should give both a starting value, so that a failed read cannot leave them undefined.
    static int readJfifHeader(QIODevice& file, QDataStream& stream, quint16& first, quint16& second);
    // The cursor is passed by pointer, so the position can be carried from one buffer reader to
    // the next, and the order of the calls matters. Offsets in the buffer come from the picture
    // file itself and have to be held against length before they are followed.
    static quint32 findExifIfdOffset(int* cursor, const uchar* buffer, int length, int order);
    // An EXIF directory is a two-byte count followed by entries of 12 bytes. In a buffer of 100
    // bytes with a directory at 80 that claims three entries, the first ends at 94 and fits; the
    // second would end at 106, so it counts as absent and the walk stops there. Give width and
    // height a starting value, since the size entries may not be found.
    static void findPixelDimensions(int* cursor, const uchar* buffer, int length, int order, quint32& width,
                                    quint32& height);
    // Both 0 also when IFD1's entries run past the buffer.
    static void findThumbnailOffset(int* cursor, const uchar* buffer, int length, int order, quint32& thumbLength,
                                    quint32& thumbOffset);
    // The order code of an EXIF buffer's mark: kOrderLittle, kOrderBig or 0.
    static int exifByteOrder(const uchar* buffer, int length);
    // 1 for a picture wider than 4000 or higher than 3000 pixels, else 0 (also when unreadable).
    static int checkPictureSize(const QString& path);
    // The JPEG bytes of a picture's EXIF thumbnail; empty when it has none.
    static QByteArray readExifThumbnail(const QString& path);

    // The host file of a device path ("/run/sd/..."), through the device root.
    static QString mediaFile(const QString& devicePath);
    // Media path rules of the playback and delete setters (no file is touched).
    // The play parameters of a picture or movie (a provider URL or a path); false when no rule fits.
    static bool playParameters(const QString& url, QJsonObject* parameters);
    // The movie a ".THM" thumbnail stands for, with ".MP4" (upper) or ".mp4"; empty for others.
    static QString movieOfThumbnail(const QString& path, bool upperCase);
    // The list to ask for after deleting the path: "SDimage", "SDvideo", "USBimage" or empty.
    static QString listAfterDelete(const QString& path);

    // Settings refresh, called by the 50 ms poll and the announcement handler.
    void updateSettingValue(const stAllSettingValue_t* block);
    // The flag is atomic because it is set and asked for outside the model mutex. It says nothing
    // about the content of the settings copy, which has its own lock.
    void setSettingsAnnounced(bool announced);
    bool settingsAnnounced() const;

    // Language and profile
    void changeLanguage(const QString& letter);
    // Takes a std::string, unlike the language and scene calls that take a QString, so text from
    // the hub side needs no conversion by the caller.
    void camerajsonExistNotify(const std::string& destination);
    bool readProfile();
    QString languageLetter() const;
    // Looks at the atomic flag and not at the disk, so the answer is as old as the last update of
    // the flag.
    bool cameraJsonExist() const { return m_bCameraJsonExist.load(); }
    // The hub's announcement: a camera.json there now means the region was chosen while this model
    // waited for it (the hub puts the file in place only then), so the choice ends here too.
    void noteCameraJsonAtAnnouncement();

    // Network and notices
    bool readNetworkSettings(bool readMethod);
    // The read itself, which only the KD-85 product runs.
    bool readNetworkConfiguration(bool readMethod);
    // Reports success as a bool, as the network, profile and license readers do. Nothing forces a
    // caller to look at the result, so a caller that ignores it will show settings that may not
    // have been stored.
    bool writeNetworkSetting();
    bool readLicense();
    void lockedStatusChangedNotify(const QString& state);

    // Command path
    void set_state_input(const QString& word);
    // The scene exists twice: as text in m_strScene for the GUI thread and as the flag
    // m_bClosingScene for all threads. A new path that changes the scene must keep the two in
    // step, because closingShown and keptOffClosing are asked from threads that cannot read the
    // text.
    void set_state_scene(const QString& scene);
    void set_format_running(bool running);
    // The closing scene is up, or asked for before the live picture (any thread): the device is in
    // standby.
    bool closingShown() const;
    // The one judgement of what reaches the screen in standby other than the hub's scene requests (a
    // late result, the tablet's own input): true while the closing scene is up, and then the caller
    // leaves the scene and the overlay as they are. Logged with what; a source that repeats (the pen's
    // reports) once a run. Any thread.
    bool keptOffClosing(const std::string& what, bool repeats = false) const;
    // Reads one atomic, so the overlay or a hub handler can ask without handing work to the
    // model's thread. The answer can be out of date by the time it is used.
    bool liveStarted() const { return m_bLiveStarted.load(); }
    // Called on the model's thread with true when the closing screen is asked for before the live
    // picture, which will not come to show it (a power-off in the start or the region choice), and with
    // false when another scene is asked for after it (that power-off refused). Empty: none.
    void setEndBeforeLiveHandler(std::function<void(bool shown)> handler);
    // Message 150: the start-up picture is hidden. Sent once when the user interface is
    // ready, and again for each hub announcement that comes after (a restarted hub waits for it).
    void reportSplashHidden();
    // Message 170 again with what this screen last told a hub ("disable" before its first): a hub
    // started anew, or one whose screen started anew, holds the tablet as this screen has it.
    void reportTabletAvailability();

    // Hub notifications
    void keyUp();
    // The six key calls have six signals to match, getKeyUp to getKeyMenu. None carries an
    // argument, so a QML receiver learns the key from which signal fired.
    void keyDown();
    void keyLeft();
    void keyRight();
    void keyEnter();
    void keyMenu();
    void thumbnailFromSystem();
    void compareThumbnailFromSystem();
    void tabletMenuOnForUvc();
    void tabletMenuOffForUvc();
    void requestCurrentScreen();
    // Belongs to m_listAlertMessages, which the property alert_message_list shows. The list is an
    // ordinary member without a lock, so the append has to happen on the model's thread.
    void appendAlertMessage(const QString& text);

    // Runs f on the model's thread: at once there, queued (in arrival order) from any other.
    // The hub's handlers hand their model work over through it.
    void onModelThread(std::function<void()> f);
    // One word of the settings copy (the overlay reads its record, freeze, rotation and language words).
    int32_t copyWord(int32_t stAllSettingValue_t::*field) const { return readCopy(field); }
    // The copy's tablet availability word (1: a pen tablet is connected and usable).
    int tabletAvailability() const;
    // Set while the overlay's tablet input starts or runs (the hub's "connected" or the overlay's
    // own start at its thread's start); the overlay clears it when the start fails or the input stops.
    std::atomic<bool> m_bTabletConnected{false};

    // Screen predicates (overlay and hub handlers, any thread)
    bool isTabletOsdScreen() const;
    // A predicate that compares the screen with several values should read m_iCurrentScreen once
    // and keep the result. With two reads, another thread can change the screen in between, and
    // the test would then describe a screen that was never shown.
    bool isLiveOrOsdScreen() const;
    bool isSupportFunctionScreen() const;
    bool isSupportOrComparisonScreen() const;
    // Returns a number instead of a bool because there are several comparison screens, among them
    // separate ones for SD and USB.
    int getComparisonScreenType() const;

    // Wait times on CLOCK_MONOTONIC_RAW; zero is none.
    void startMenuWait(int sixteenths);
    // The deadline is a point in time, not a duration, and it has to be compared with a reading of
    // CLOCK_MONOTONIC_RAW; other clocks count differently. Compare seconds first and nanoseconds
    // only when those are equal: 5 s and 900000000 ns lies before 6 s and 100000000 ns. A value of
    // zero must be sorted out beforehand, or it looks like a deadline long past.
    void setMenuWaitTime(const timespec& deadline);
    timespec getMenuWaitTime() const;
    void startTabletWait();
    // Returns a copy, so the caller can compare it at leisure without holding m_waitMutex.
    timespec getTabletWaitTime() const;

signals:
    void sigChangeMenuMode();
    // Both arguments are passed by value, so a queued connection can carry them to a receiver in
    // another thread, which then works on its own copies. The id is one of the IPC_SCREEN
    // constants.
    void sigCommand(int id, QString jsonData);
    void sigSendChangeLanguage();
    void sigSendListFilePath(QString type, int retry, QString mode);
    void sigSendImageDateTime(QString datetime);
    void sigSendUpdateScene(QString text);
    // Carries no hint of what has changed: a receiver reads the properties it cares about again.
    // Several changes made together need only one emission at the end, after all of them are
    // stored; an earlier one would show QML a mixture.
    void changedSetting();
    void sigLockedStateChanged(bool bLocked);
    void sigLockPrint();
    void sigLockCountReset();
    void focusStateChanged(bool bFocusMoving);
    void brightnessStateChanged(int iBrightnessValue);
    void stillCaptured(bool bStillCaptured);
    void operationRestricted();
    void alertMessage();
    void sigIconDisable();
    void sigInitBrightnessState(int iBrightnessValue);
    // The parameter has no name here, so a QML handler cannot refer to it by name; it can read the
    // property state_scene instead.
    void stateChangedScene(QString);
    void stateChangedZoom(QString);
    void sigStartPollingAccessMemory();
    void getKeyUp();
    void getKeyDown();
    void getKeyLeft();
    void getKeyRight();
    void getKeyEnter();
    void getKeyMenu();
    void getFilePath_update();
    // A path and an int result, the same parameter list as slotalertcheckend and
    // sigFilePathPlayAlert. Signal and slot have to stay alike for a connection to be possible.
    void sigAlertCheckEnd(QString filepath, int iRet);
    void sigFilePathPlayAlert(QString filepath, int iRet);
    void sigClosed();
    void sigLoder();
    void stopHighlight();
    void stopMask();
    void stopMicroscope();
    void stopComparepicture();
    void sigSdMoundChanged(int iSdMountState);
    void sigUsbMoundChanged(int iUsbMountState);
    void sigCurrScreen();
    void sigMoviePlaybackChanged(int iMoviePlaybackState);
    void sigMenuDisplayChanged(int iMenuDisplayState);
    void sigChangedThumbailFromSystem();
    void sigChangedCompareThumbailFromSystem();

public slots:
    void slotRecvChangeStateLive();
    // The list arrives as a QVariant, so the signal connected to it must also deliver a QVariant,
    // and the content has to be converted here. A variant of another type converts to an empty
    // list rather than raising an error.
    void slotRecvListFilePath(QVariant list, QString mode);
    void slotRecvImageDateTime(QVariant datetime);
    void slotLockCountReset();
    // As a public slot it can be called directly, so a test does not have to wait for the half
    // minute to pass.
    void slotLockTimerTriggered();
    void slotalertcheckend(QString filepath, int iRet);

public:
    Q_INVOKABLE void updateMenuState();
    Q_INVOKABLE void updateMenuStateOnlyNotify();
    Q_INVOKABLE void forceUpdateMenuStateOnlyNotify(bool bEnable);
    // Lets QML tell the C++ side which screen it shows. Until this call arrives, the screen
    // predicates still judge by the previous screen, so QML has to call it at each change of
    // screen.
    Q_INVOKABLE void setCurrentScreenToC(QML_SCREEN_NAME screen);
    Q_INVOKABLE void setZoomAction(QString strState);
    Q_INVOKABLE void setAfAction();
    Q_INVOKABLE void setBrightnessAdjustmentAction(QString strState);
    Q_INVOKABLE void setCompareFiles(QStringList compare_files);  // QML hands its list of texts over as a QStringList
    Q_INVOKABLE void unlockedScreen();
    // Gives its answer as a return value, so QML waits while it runs and the user interface stands
    // still for that time. The list variant, dcf_alert_analyze_start, returns nothing and suits
    // longer work.
    Q_INVOKABLE int thumbnail_alert_get(QString play_path);
    Q_INVOKABLE void set_show_thumbnail_device(QString thumbnail_device);
    Q_INVOKABLE void save_still();
    Q_INVOKABLE void recordingStartAndStop();
    // Returns no result to the caller. sigAlertCheckEnd carries a single path with its result, so
    // a receiver should match the path and not rely on the order of the list.
    Q_INVOKABLE void dcf_alert_analyze_start(QStringList list_filepath);
    Q_INVOKABLE void loder_signal();

    // Test seam: the lock timer's state.
    bool lockTimerActive() const;
    // Together with lockTimerActive this shows the timer's state without giving access to the
    // timer itself.
    int lockTimerInterval() const;

private:
    ClScreenMsgProc();

    // logBody false: the setter logs the text itself, or not at all.
    void send(int id, const QString& body, bool logBody = true);
    // Setter, row and word come together here: the row types are known only by name in this
    // header, so columns can be added to the tables without recompiling the files that include it.
    void applyWordSetting(const stScreenWordSetting_t& row, const QString& word);
    void applySupportFunction(const stScreenSupportFunction_t& function, const QString& word);
    void applyPenSetting(const stScreenPenSetting_t& row, const QString& word);
    // Stops highlight, mask, microscope and comparison where they run; true when the comparison was.
    bool stopSupportFunctions();
    // One word of the settings copy, stored under the model mutex.
    void storeCopy(int32_t stAllSettingValue_t::*field, int32_t value);
    // Takes a plain C text because the values are fixed words in the code; send itself wants a
    // QString body.
    void sendMenuDisplay(const char* value);
    // Returns the whole block by value. Use it when several words have to fit together: two calls
    // of readCopy take the lock twice, and an update may fall between them, giving one old word
    // and one new. For a single word readCopy is cheaper.
    stAllSettingValue_t settings() const;
    // The type follows from the member that is passed, so an int32_t word comes back as int32_t
    // without a cast. T has to be a type that a function can return, which rules out the char
    // arrays of the block.
    template <class T>
    T readCopy(T stAllSettingValue_t::*field) const;
    using VersionField = char (stAllSettingValue_t::*)[SETTING_VERSION_TEXT_SIZE];
    // The version texts need their own reader because C++ functions cannot return arrays, so
    // readCopy does not fit them. VersionField accepts only arrays of exactly
    // SETTING_VERSION_TEXT_SIZE characters; a text field of another size is refused by the
    // compiler.
    QString versionText(VersionField field) const;
    void tabletSwitch(ClDrawImage& overlay, const QString& mode);
    // Qt keeps only a pointer to an installed translator and does not own it. The old translator
    // therefore has to be removed from the application before it is deleted, and m_pTranslator
    // must name the one in use afterwards.
    void installLanguage(const QString& letter);

    // Members owned by the GUI thread (the setters run there).
    QString m_strScene;
    QString m_strZoom;
    QStringList m_listFilePath;
    QStringList m_listAlertCheck;
    QString m_strFilePathPlay;
    // A text in the full date and time layout, so a display or parser that relies on the positions
    // of the characters also works before the first picture has been played.
    QString m_strDateTimePlay = QStringLiteral("0000-00-00 00:00:00");
    QStringList m_listDelete;
    QStringList m_listSecond;
    QString m_strTypeReqFile;
    QString m_strTypeReqDateTime;
    QString m_strVideoControl;
    bool m_bDeleteFiles = false;
    QString m_strRestoreInput = QStringLiteral("Camera");
    bool m_bMemoryPlayComplete = false;
    int32_t m_iInet = 1;
    QString m_strMacAddress;
    // The default address, mask and gateway belong together: under this mask, address and gateway
    // lie in the same network. Changing one of the three alone can put the gateway out of reach.
    QString m_strIpAddress = QStringLiteral("192.168.1.10");
    QString m_strNetmask = QStringLiteral("255.255.255.0");
    QString m_strGateway = QStringLiteral("192.168.1.1");
    QString m_strDns1 = QStringLiteral("192.168.1.1");
    QString m_strDns2 = QStringLiteral("192.168.1.2");
    QString m_strHostName;
    bool m_bWriteSettings = false;
    // Starting texts for product name, serial number and creation day. They are well-formed
    // values, so seeing one on the screen does not prove that anything has been read.
    QString m_strProductName = QStringLiteral("KD-6");
    QString m_strSerialNumber = QStringLiteral("0000000000");
    QString m_strCreateDay = QStringLiteral("20180101");
    QStringList m_listLicense;
    bool m_bVisibleDebug = false;
    QString m_strDebugLog = QStringLiteral("DEBUG\nLOG");

    mutable QMutex m_mutex;         // guards m_settings
    // The braces set the whole block to zero, so readers called before the first
    // updateSettingValue get zeros and empty texts instead of random memory.
    stAllSettingValue_t m_settings{};
    std::atomic<bool> m_bSettingsAnnounced{false};

    QString m_strLanguage;          // GUI thread
    // A raw pointer, so replacing it does not delete the old translator by itself.
    QTranslator* m_pTranslator = nullptr;  // owned; the one installed, GUI thread
    QString m_strInitialComponent = QStringLiteral("componentLive");
    QString m_strAfArea;
    QStringList m_listAlertMessages;
    bool m_bFormatRunning = false;  // GUI thread
    bool m_bWaitComplete = false;
    std::atomic<bool> m_bLiveStarted{false};
    QString m_strPendingScene;
    // The closing screen came before the live picture; the main window, should it load, keeps it.
    std::atomic<bool> m_bEndBeforeLive{false};
    // Has to be updated together with m_strScene. If the flag lagged behind, a late result could
    // draw over the closing screen, or normal input could be held back after the scene has been
    // left.
    std::atomic<bool> m_bClosingScene{false};  // m_strScene is the closing scene, for every thread
    // Calling an empty std::function throws std::bad_function_call, so it has to be tested before
    // the call.
    std::function<void(bool shown)> m_endBeforeLiveHandler;  // model's thread
    QTimer* m_pLockTimer = nullptr;  // owned, model's thread
    bool m_bIconPressed = false;
    std::atomic<bool> m_bTabletEnable{false};
    bool m_bTabletReported = false;  // the last message 170 said "enable"; model's thread
    // Starts at QML_SCENE, which is 0. It is an int and not the enum, so a value stored here is
    // not checked against the named screens.
    std::atomic<int> m_iCurrentScreen{QML_SCENE};
    bool m_bLoadEnd = false;
    QString m_strAssistantMode;
    mutable std::mutex m_waitMutex;  // guards the two deadlines
    // Starts as zero seconds and zero nanoseconds, which stands for no wait. Both parts must
    // change under m_waitMutex; otherwise a reader could join new seconds with old nanoseconds.
    timespec m_menuWaitTime{};
    bool m_bRecordState = false;
    timespec m_tabletWaitTime{};
    // Starts with the same value as m_iCurrentScreen, so a comparison of the two finds no change
    // until another screen has been set.
    int32_t m_iLastLoggedScreen = 0;
    QString m_strDestination;
    std::atomic<bool> m_bCameraJsonExist{false};
    std::atomic<int32_t> m_iMenuState2{0};
};

// Every translation unit that reads one word of the copy instantiates this.
template <class T>
T ClScreenMsgProc::readCopy(T stAllSettingValue_t::*field) const
{
    // The mutex is declared mutable so that this const function can lock it. QMutex is not
    // recursive by default: calling readCopy or copyWord while already holding m_mutex would block
    // the thread for good.
    QMutexLocker lock(&m_mutex);
    // The result is copied before the locker goes out of scope, so the word is complete and the
    // caller needs no lock afterwards. Returning a reference instead would let the caller read
    // while updateSettingValue writes.
    return m_settings.*field;
}
