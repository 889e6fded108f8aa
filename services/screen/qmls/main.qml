// Main window of the screen: the scene stack that follows the model's state_scene, the overlays above every scene, the root functions and the screen report.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Dialogs 1.2
import zuvo.ScreenMsgProc 1.0
import QmlEventWatcher 1.0
import "V-9M" as V9m

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    width: 800
    height: 480
    color: "transparent"
    visible: true

    property int indexThumbnail: 0
    property bool isShowMenuTimerRun: false
    property bool isChangeMenuTimerRun: false
    property int swipeDistance: 50
    property bool thumbnailBackPress: false
    property bool visible_msg: false

    Define { id: define }

    // ---- scenes ----
    property Component componentLive: Component { Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE } }
    property Component componentBrightness: Component { Scene_Brightness { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_BRIGHTNESS } }
    property Component componentMenuSettingOSD: Component { V9m.Scene_Menu_Setting_OSD { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD } }
    property Component componentMenuSettingOSDDummy: Component { V9m.Scene_Menu_Setting_OSD_Dummy { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD_DUMMY } }
    property Component componentTabletOSDWBMode: Component { V9m.Scene_Menu_Setting_OSD_WB { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_TABLET_OSD_WHITEBOARD } }
    property Component componentEnd: Component { Scene_End { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_END } }
    // Inline message scenes.
    property Component componentRGB: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_RGB; message: "image://image_provider/:/Message01.png"; fullSize: true; timed: false }
    }
    property Component componentMassstorage: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_MASSSTORAGE; message: "image://image_provider/:/Message09.png"; timed: false }
    }
    property Component componentSDFormatSuccess: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_SDFORMAT_SUCCESS; background: "images/KDOSD_R0_Background3.png"; title: "qrc:///Set3_S2_SDformat_title.png"; message: "image://image_provider/:/Message18.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentSDFormatFailure: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_SDFORMAT_FAILURE; background: "images/KDOSD_R0_Background3.png"; title: "qrc:///Set3_S2_SDformat_title.png"; message: "image://image_provider/:/Message19.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentUSBFormatSuccess: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_USBFORMAT_SUCCESS; background: "images/KDOSD_R0_Background3.png"; title: "qrc:///Set3_S2_USBformat_title.png"; message: "image://image_provider/:/Message18.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentUSBFormatFailure: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_USBFORMAT_FAILURE; background: "images/KDOSD_R0_Background3.png"; title: "qrc:///Set3_S2_USBformat_title.png"; message: "image://image_provider/:/Message19.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentRecFailure: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_REC_FAILURE; message: "image://image_provider/:/Message22.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentRecFailureFull: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_REC_FAILURE_FULL; message: "image://image_provider/:/Message23.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentSaveFailure: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_SAVE_FAILURE; message: "image://image_provider/:/Message24.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentRecFailureSDUnplug: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_REC_FAILURE_SD_UNPLUG; message: "image://image_provider/:/Message25.png"; onTimeout: root.changeQmlEndMsg() }
    }
    property Component componentRecFailureChangeSetting: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_REC_FAILURE_CHANGE_SETTING; message: "image://image_provider/:/Message26.png"; onTimeout: ScreenMsgProc.state_input === "RGB" ? root.changeState("state_rgb") : root.changeQmlEndMsg() }
    }
    property Component componentCapFailure: Component {
        Message_Scene { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_MSG_CAP_FAILURE; message: "image://image_provider/:/Message27.png"; onTimeout: root.changeQmlEndMsg() }
    }
    // The screens of the setting, support and media parts join this table as they are built.
    // Media choice, thumbnails, players and comparison.
    property Component componentInputSelectMedia: Component { V9m.Scene_Input_SelectMedia { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA } }
    property Component componentInputSelectMediaThumbnailImage: Component { V9m.Scene_Input_SelectMedia_Thumbnail_Image { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE } }
    property Component componentInputSelectMediaImagePlayer: Component { V9m.Scene_Input_SelectMedia_ImagePlayer { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER } }
    property Component componentInputSelectMediaSDVideoPlayer: Component { V9m.Scene_Input_SelectMedia_SDVideoPlayer { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER } }
    property Component componentInputSelectMediaComparison: Component { V9m.Scene_Input_SelectMedia_comparison { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_COMPARISON } }
    property Component componentInputSelectMediaComparisonMenu: Component { V9m.Scene_Input_SelectMedia_Comparison_Menu { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU } }
    property Component componentInputSelectMediaThumbnailComparison: Component { V9m.Scene_Input_SelectMedia_Thumbnail_Comparison { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON } }
    property Component componentSetting: Component { Scene_Setting { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING } }
    property Component componentSettingSystem: Component { Scene_Setting_System { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM } }
    property Component componentSettingCamera: Component { Scene_Setting_Camera { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA } }
    property Component componentSettingProductInfo: Component { Scene_Setting_ProductInfo { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_PRODUCTINFO } }
    property Component componentSettingSystemResolution: Component { Scene_Setting_System_01_Resolution { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_RESOLUTION } }
    property Component componentSettingSystemAspectRatio: Component { Scene_Setting_System_02_AspectRatio { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_ASPECTRATIO } }
    property Component componentSettingSystemFlicker: Component { Scene_Setting_System_03_Flicker { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_FLICKER } }
    property Component componentSettingSystemFlickerMode: Component { V9m.Scene_Setting_System_03_Flicker_Mode { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_FLICKER_MODE } }
    property Component componentSettingSystemNdFilter: Component { V9m.Scene_Setting_System_03_Nd_Filter { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_ND_FILTER } }
    property Component componentSettingSystemAudioSwitch: Component { Scene_Setting_System_05_AudioSwitch { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_AUDIO_SWITCH } }
    property Component componentSettingSystemSoundVol: Component { Scene_Setting_System_06_SoundVol { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_SOUNDVOL } }
    property Component componentSettingSystemRecQuality: Component { Scene_Setting_System_09_RecQuality { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_RECQUALITY } }
    property Component componentSettingSystemRecCompression: Component { Scene_Setting_System_10_RecCompression { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_RECCOMPRESSION } }
    property Component componentSettingSystemRecMode: Component { Scene_Setting_System_11_RecMode { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_RECMODE } }
    property Component componentSettingSystemTimelapseInterval: Component { Scene_Setting_System_12_TimelapseInterval { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_TIMELAPSEINTERVAL } }
    property Component componentSettingSystemPowerSaving: Component { Scene_Setting_System_14_PowerSaving { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_POWERSAVING } }
    property Component componentSettingSystemLanguage: Component { Scene_Setting_System_15_Language { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_LANGUAGE } }
    property Component componentSettingSystemInitialize: Component { Scene_Setting_System_16_Initialize { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_INITIALIZE } }
    property Component componentSettingSystemSDFormat: Component { Scene_Setting_System_17_SDFormat { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_SDFORMAT } }
    property Component componentSettingSystemUSBFormat: Component { Scene_Setting_System_18_USBFormat { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_USBFORMAT } }
    property Component componentSettingSystemRotation: Component { Scene_Setting_System_20_Rotation { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_ROTATION } }
    property Component componentSettingSystemMemory: Component { Scene_Setting_System_22_Memory { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_MEMORY } }
    property Component componentSettingSystemMemoryPlay: Component { Scene_Setting_System_22_Memory_Play { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_MEMORY_PLAY } }
    property Component componentSettingSystemAutoStart: Component { Scene_Setting_System_25_AutoStart { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_AUTOSTART } }
    property Component componentSettingSystemSaveDestination: Component { Scene_Setting_System_26_SaveDestination { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_SYSTEM_SAVEDESTINATION } }
    property Component componentSettingCameraAF: Component { Scene_Setting_Camera_01_AF { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_AF } }
    property Component componentSettingCameraDZoom: Component { Scene_Setting_Camera_02_DZoom { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_DZOOM } }
    property Component componentSettingCameraWhiteBalance: Component { Scene_Setting_Camera_03_WhiteBalance { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_WHITEBALANCE } }
    property Component componentSettingCameraImageMode: Component { Scene_Setting_Camera_04_ImageMode { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_IMAGEMODE } }
    property Component componentSettingCameraMask: Component { V9m.Scene_Setting_Camera_05_Mask { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_MASK } }
    property Component componentSettingCameraContourCorrect: Component { Scene_Setting_Camera_06_ContourCorrect { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_CONTOURCORRECT } }
    property Component componentSettingCameraContrast: Component { Scene_Setting_Camera_07_Contrast { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_CONTRAST } }
    property Component componentSettingCameraAntiReflection: Component { V9m.Scene_Setting_Camera_08_AntiReflection { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_ANTIREFLECTION } }
    property Component componentSupportHighlight: Component { V9m.Scene_Support_Highlight { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT } }
    property Component componentSupportMicroscope: Component { V9m.Scene_Support_Microscope_Menu { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU } }
    property Component componentSettingCameraNoiseReduction: Component { V9m.Scene_Setting_Camera_09_Noise_Reduction { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_CAMERA_NOISE_REDUCTION } }
    property Component componentSettingProductInfoCamera: Component { Scene_Setting_ProductInfo_01_Camera { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_PRODUCTINFO_CAMERA } }
    property Component componentSettingProductInfoLicense: Component { Scene_Setting_ProductInfo_03_License { readonly property int current_screen_name: ScreenMsgProc.QML_SCENE_SETTING_PRODUCTINFO_LICENSE } }

    // ---- root functions ----
    readonly property var stackStates: ["state_live", "state_brightness", "state_play_selection", "scene_menu_setting_osd", "scene_menu_setting_osd_dummy", "scene_tablet_osd_wb_mode", "state_rgb", "state_massstorage", "state_sdformat_success", "state_sdformat_failure", "state_usbformat_success", "state_usbformat_failure", "state_rec_failure", "state_rec_failure_full", "state_save_failure", "state_rec_failure_sdunplug", "state_rec_failure_changesetting", "state_cap_failure", "state_end", "state_play_failure"]

    function pushScene(component) {
        if (component)
            stackView.push(component)
    }
    function reinitialise(component) {
        clearMessage()
        stackView.clear()
        if (component)
            stackView.push(component)
        text_debug.y = 10
    }
    function enterLive() {
        if (ScreenMsgProc.list_delete.length > 0)
            ScreenMsgProc.list_delete = []
        reinitialise(componentLive)
        ScreenMsgProc.initial_component = "componentLive"
    }
    // Entry of a state whose flag, when set, keeps the stack as it is (and is cleared).
    function enterKeeping(component, flag) {
        if (root[flag])
            root[flag] = false
        else
            reinitialise(component)
    }
    // The play selection; with the thumbnails of the medium last chosen on it when they are asked back.
    property bool thumbnailsOnSelection: false
    function enterSelection() {
        enterKeeping(componentInputSelectMedia, "thumbnailBackPress")
        if (!thumbnailsOnSelection)
            return
        thumbnailsOnSelection = false
        pushScene(componentInputSelectMediaThumbnailImage)
        ScreenMsgProc.state_scene = ScreenMsgProc.type_req_file
    }
    function changeState(state) {
        clearMessage()
        if (state !== "" && state !== stackView.state) {
            ScreenMsgProc.state_scene = state
        } else {
            stackView.clear()
            pushScene(stackView.initialItem)
        }
    }
    function changeInitialComponent() {
        var states = { "componentLive": "state_live", "componentRGB": "state_rgb",
                       "componentMassstorage": "state_massstorage" }
        var state = states[ScreenMsgProc.initial_component]
        if (state === undefined)
            return false
        changeState(state)
        return true
    }
    function changeQmlEndMsg() {
        if (ScreenMsgProc.use_tablet_enable) {
            changeState("scene_menu_setting_osd_dummy")
            isShowMenuTimerRun = true
        } else {
            changeState("scene_menu_setting_osd")
        }
    }
    // The Menu key on a setting menu or screen: the on-screen menu again, with the hub told it is off.
    function leaveSettings() {
        ScreenMsgProc.forceUpdateMenuStateOnlyNotify(false)
        stackView.clear()
        stackView.push(componentMenuSettingOSD)
    }
    function clearMessage() {
        var overlays = [msg_05, msg_06, msg_07, msg_10, msg_11, msg_12, msg_15, msg_16, msg_17]
        for (var i = 0; i < overlays.length; ++i)
            overlays[i].visible = false
    }
    function updateScene(text) {
        if (ScreenMsgProc.state_scene !== "state_setting")
            return
        if (text === ScreenMsgProc.update_scene_memorysave) {
            stackView.pop()
            pushScene(componentSettingSystemMemory)
        } else if (text === ScreenMsgProc.update_scene_memoryplay) {
            stackView.pop()
            pushScene(componentSettingSystemMemory)
            pushScene(componentSettingSystemMemoryPlay)
            text_debug.y = 10
        }
    }
    function getIndexDeleteFile(target) {
        return ScreenMsgProc.list_delete.indexOf(target)
    }
    // The function the tablet chose, for the tablet scenes (the dummy scene also follows the comparison).
    function runAssistantMode(mode, dummy) {
        if (mode === "hightlight") {
            ScreenMsgProc.state_set_highlight = "ON"
            pushScene(componentSupportHighlight)
        } else if (mode === "mask") {
            ScreenMsgProc.state_set_mask = "ON"
            pushScene(componentSettingCameraMask)
        } else if (mode === "microscope") {
            ScreenMsgProc.state_set_microscope = "ON"
            pushScene(componentSupportMicroscope)
        } else if (mode === "compare") {
            pushScene(componentInputSelectMediaComparison)
        } else if (mode === "reset") {
            stackView.pop(stackView.get(0))
        } else if (dummy && (mode === "compare_media" || mode === "compare_thum")) {
            stackView.pop()
        } else if (dummy && mode === "start_timer") {
            isChangeMenuTimerRun = true
        }
    }
    // Return from the play-failure message by the input the model reports.
    function endPlayFailure() {
        var input = ScreenMsgProc.switch_input_state
        if (input === 0) {
            visible_msg = false
            ScreenMsgProc.state_scene = "scene_menu_setting_osd"
        } else if (input === 10) {
            visible_msg = false
            ScreenMsgProc.state_scene = ScreenMsgProc.type_req_file
            if (ScreenMsgProc.size_play_file > 0)
                stackView.pop()
        } else if (input === 7 || input === 8 || input === 9) {
            var scene = { 7: "USBimage", 8: "SDimage", 9: "SDvideo" }
            var device = { 7: "USBstillthum", 8: "SDstillthum", 9: "SDvideothum" }
            ScreenMsgProc.state_scene = scene[input]
            ScreenMsgProc.set_show_thumbnail_device(device[input])
            visible_msg = false
            stackView.pop()
        }
    }

    // The stack follows the model's name from here on. A window loaded anew (a restarted hub's
    // announcement, a language change) finds a name held: applied while the stack completes, its scene
    // would be pushed twice (the stack pushes its initialItem on completion), so it waits for the
    // window. A held name that is no state of the stack ("state_setting" from the settings icon,
    // "SDimage" ...) would leave it empty, with no picture and no item to take the keys: the on-screen
    // menu instead, as a message scene hands back to it.
    property bool windowCompleted: false
    Component.onCompleted: Qt.callLater(applyHeldScene)
    function applyHeldScene() {
        windowCompleted = true
        var held = ScreenMsgProc.state_scene
        if (held !== "" && stackStates.indexOf(held) < 0)
            changeQmlEndMsg()
    }

    onIsShowMenuTimerRunChanged: if (isShowMenuTimerRun) showMenuTimer.restart()
    onIsChangeMenuTimerRunChanged: if (isChangeMenuTimerRun) changeMenuTimer.restart()
    Timer {
        id: showMenuTimer
        interval: 1000
        onTriggered: {
            root.isShowMenuTimerRun = false
            if (ScreenMsgProc.use_tablet_enable) {
                ScreenMsgProc.forceUpdateMenuStateOnlyNotify(true)
                ScreenMsgProc.showAllIcon = true
            }
        }
    }
    Timer {
        id: changeMenuTimer
        interval: 1000
        onTriggered: {
            root.isChangeMenuTimerRun = false
            ScreenMsgProc.notisfy_load_end = true
        }
    }

    // The scene on top of the stack, reported whenever the model asks.
    Connections {
        target: ScreenMsgProc
        // The thumbnails asked for over the closing scene (a power-off refused there) come back on their
        // play selection, which alone comes back for a medium not chosen here (the line's request); a
        // player over the thumbnails goes back to them by its own.
        function onSigChangedThumbailFromSystem() {
            if (stackView.state !== "state_end")
                return
            thumbnailsOnSelection = ScreenMsgProc.type_req_file !== ""
            ScreenMsgProc.state_scene = "state_play_selection"
        }
        function onSigCurrScreen() {
            var item = stackView.currentItem
            if (!item)
                return
            var screen = item.current_screen_name
            if (screen === undefined)
                console.log("current_screen_name : undefined")
            else if (screen === null)
                console.log("current_screen_name : null")
            else
                ScreenMsgProc.setCurrentScreenToC(screen)
        }
    }

    // ---- children, bottom to top ----
    StackView {
        id: stackView
        objectName: "stackView"
        anchors.fill: parent
        delegate: StackViewDelegate {}
        state: root.windowCompleted && root.stackStates.indexOf(ScreenMsgProc.state_scene) >= 0 ? ScreenMsgProc.state_scene : ""
        states: [
            State { name: "state_live"; PropertyChanges { target: stackView; initialItem: componentLive }
                    StateChangeScript { script: root.enterLive() } },
            State { name: "state_brightness"; PropertyChanges { target: stackView; initialItem: componentBrightness }
                    StateChangeScript { script: root.enterKeeping(componentBrightness, "visible_msg") } },
            State { name: "state_play_selection"; PropertyChanges { target: stackView; initialItem: componentInputSelectMedia }
                    StateChangeScript { script: root.enterSelection() } },
            State { name: "scene_menu_setting_osd"; PropertyChanges { target: stackView; initialItem: componentMenuSettingOSD }
                    StateChangeScript { script: root.reinitialise(componentMenuSettingOSD) } },
            State { name: "scene_menu_setting_osd_dummy"; PropertyChanges { target: stackView; initialItem: componentMenuSettingOSDDummy }
                    StateChangeScript { script: root.reinitialise(componentMenuSettingOSDDummy) } },
            State { name: "scene_tablet_osd_wb_mode"; PropertyChanges { target: stackView; initialItem: componentTabletOSDWBMode }
                    StateChangeScript { script: root.reinitialise(componentTabletOSDWBMode) } },
            State { name: "state_rgb"; PropertyChanges { target: stackView; initialItem: componentRGB }
                    StateChangeScript { script: { root.reinitialise(componentRGB); ScreenMsgProc.initial_component = "componentRGB" } } },
            State { name: "state_massstorage"; PropertyChanges { target: stackView; initialItem: componentMassstorage }
                    StateChangeScript { script: { root.reinitialise(componentMassstorage); ScreenMsgProc.initial_component = "componentMassstorage" } } },
            State { name: "state_sdformat_success"; PropertyChanges { target: stackView; initialItem: componentSDFormatSuccess }
                    StateChangeScript { script: root.reinitialise(componentSDFormatSuccess) } },
            State { name: "state_sdformat_failure"; PropertyChanges { target: stackView; initialItem: componentSDFormatFailure }
                    StateChangeScript { script: root.reinitialise(componentSDFormatFailure) } },
            State { name: "state_usbformat_success"; PropertyChanges { target: stackView; initialItem: componentUSBFormatSuccess }
                    StateChangeScript { script: root.reinitialise(componentUSBFormatSuccess) } },
            State { name: "state_usbformat_failure"; PropertyChanges { target: stackView; initialItem: componentUSBFormatFailure }
                    StateChangeScript { script: root.reinitialise(componentUSBFormatFailure) } },
            State { name: "state_rec_failure"; PropertyChanges { target: stackView; initialItem: componentRecFailure }
                    StateChangeScript { script: root.reinitialise(componentRecFailure) } },
            State { name: "state_rec_failure_full"; PropertyChanges { target: stackView; initialItem: componentRecFailureFull }
                    StateChangeScript { script: root.reinitialise(componentRecFailureFull) } },
            State { name: "state_save_failure"; PropertyChanges { target: stackView; initialItem: componentSaveFailure }
                    StateChangeScript { script: root.reinitialise(componentSaveFailure) } },
            State { name: "state_rec_failure_sdunplug"; PropertyChanges { target: stackView; initialItem: componentRecFailureSDUnplug }
                    StateChangeScript { script: root.reinitialise(componentRecFailureSDUnplug) } },
            State { name: "state_rec_failure_changesetting"; PropertyChanges { target: stackView; initialItem: componentRecFailureChangeSetting }
                    StateChangeScript { script: root.reinitialise(componentRecFailureChangeSetting) } },
            State { name: "state_cap_failure"; PropertyChanges { target: stackView; initialItem: componentCapFailure }
                    StateChangeScript { script: root.reinitialise(componentCapFailure) } },
            State { name: "state_end"; PropertyChanges { target: stackView; initialItem: componentEnd }
                    StateChangeScript { script: root.reinitialise(componentEnd) } },
            State { name: "state_play_failure"; PropertyChanges { target: msg_07; visible: true }
                    StateChangeScript { script: root.visible_msg = true } }
        ]
    }

    Status {
        id: statusArea
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        readonly property var screens: [ScreenMsgProc.QML_SCENE, ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD,
            ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD_DUMMY, ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT,
            ScreenMsgProc.QML_SCENE_SETTING_CAMERA_MASK, ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU,
            ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU, ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER,
            ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER, ScreenMsgProc.QML_SCENE_TABLET_OSD_WHITEBOARD]
        visible: screens.indexOf(ScreenMsgProc.current_screen_state) >= 0
    }
    Zoombar { id: zoombar }
    Brightnessbar { id: brightnessbar }

    Message_Delete { id: msg_05; picture: "image://image_provider/:/Message05.png" }
    Message_Delete { id: msg_06; picture: "image://image_provider/:/Message06.png" }
    Message_Overlay {
        id: msg_07
        objectName: "msg_07"
        picture: "image://image_provider/:/Message07.png"
        keepPicture: true
        Timer { interval: 3000; running: msg_07.visible; onTriggered: root.endPlayFailure() }
        MouseArea { anchors.fill: parent; onPressed: root.endPlayFailure() }
    }
    Message_Overlay { id: msg_10; picture: "image://image_provider/:/Message10.png" }
    Message_Overlay { id: msg_11; picture: "image://image_provider/:/Message11.png" }
    Message_Overlay { id: msg_12; picture: "image://image_provider/:/Message12.png" }
    Message_Overlay { id: msg_15; picture: "image://image_provider/:/Message15.png" }
    Message_Overlay { id: msg_16; picture: "image://image_provider/:/Message16.png" }
    Message_Overlay { id: msg_17; picture: "image://image_provider/:/Message17.png" }

    Text {
        id: text_debug
        x: 10
        y: 10
        font.pointSize: 12
        color: define.colorRed
        text: ScreenMsgProc.text_debug_log
        visible: ScreenMsgProc.visible_debug
    }
}
