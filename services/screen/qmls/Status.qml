// Status row over the camera picture: eleven icons in a fixed order, each shown by its own condition and screen.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: status
    width: row.width
    height: row.height

    readonly property int screen: ScreenMsgProc.current_screen_state
    readonly property bool onLiveOrSupport: screen === ScreenMsgProc.QML_SCENE
        || screen === ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD
        || screen === ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT
        || screen === ScreenMsgProc.QML_SCENE_SETTING_CAMERA_MASK
    readonly property bool onCameraScreens: onLiveOrSupport
        || screen === ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU
        || screen === ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU
    readonly property bool onHighlightOrMask: screen === ScreenMsgProc.QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT
        || screen === ScreenMsgProc.QML_SCENE_SETTING_CAMERA_MASK
    property bool focusMoving: false
    property bool captured: false

    readonly property string images: "image://image_provider/:/qmls/images/"
    function rotationPicture(angle) {
        return angle === 90 ? images + "KDOSD_R0_Status_rotation090.png"
             : angle === 180 ? images + "KDOSD_R0_Status_rotation180.png"
             : angle === 270 ? images + "KDOSD_R0_Status_rotation270.png" : ""
    }

    Connections {
        target: ScreenMsgProc
        function onFocusStateChanged(bFocusMoving) { status.focusMoving = bFocusMoving }
        function onStillCaptured(bStillCaptured) { status.captured = bStillCaptured }
        function onOperationRestricted() { status_restriction.bPrintStatus = true }
    }

    Row {
        id: row
        StatusIcon {
            id: status_af
            strImageSource: status.images + "KDOSD_R0_Status_AF.png"
            bPrintStatus: status.focusMoving
            bVisibleScene: status.onLiveOrSupport
        }
        StatusIcon {
            id: status_freeze
            strImageSource: status.images + "KDOSD_R0_Status_freeze.png"
            bPrintStatus: ScreenMsgProc.current_freeze === 1
            bVisibleScene: status.onCameraScreens
        }
        StatusIcon {
            id: status_rotation
            strImageSource: status.rotationPicture(ScreenMsgProc.current_rotation)
            bPrintStatus: ScreenMsgProc.current_rotation !== 0
            bVisibleScene: status.screen === ScreenMsgProc.QML_SCENE
                || status.screen === ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD
                || (status.onHighlightOrMask && ScreenMsgProc.switch_input_state === 0)
        }
        StatusIcon {
            id: status_rotation_play
            strImageSource: status.rotationPicture(ScreenMsgProc.current_rotation_play)
            bPrintStatus: ScreenMsgProc.current_rotation_play !== 0
            bVisibleScene: status.screen === ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER
                || status.screen === ScreenMsgProc.QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU
                || (status.onHighlightOrMask
                    && (ScreenMsgProc.switch_input_state === 7 || ScreenMsgProc.switch_input_state === 8))
        }
        StatusIcon {
            id: status_rec
            strImageSource: status.images + (ScreenMsgProc.state_set2_S1_11 === "NormalRec"
                                             ? "KDOSD_R0_Status_rec.png" : "KDOSD_R0_Status_rec2.png")
            bPrintStatus: ScreenMsgProc.current_record === 1
            bVisibleScene: status.onCameraScreens
            onBPrintStatusChanged: {
                if (ScreenMsgProc.current_record === 1)
                    ScreenMsgProc.notisfy_record_state = true
                else if (ScreenMsgProc.current_record === 0)
                    ScreenMsgProc.notisfy_record_state = false
            }
        }
        StatusIcon {
            id: status_cap
            strImageSource: status.images + "KDOSD_R0_Status_capture.png"
            bPrintStatus: status.captured
            bVisibleScene: status.onCameraScreens
        }
        StatusIcon {
            id: status_restriction
            objectName: "status_restriction"
            strImageSource: status.images + "KDOSD_R0_Status_Restriction.png"
            bVisibleScene: true
            // Shown once per refusal: 2000 ms at full opacity, then its fade-out clears it.
            onOpacityChanged: {
                if (opacity === 1.0 && bPrintStatus)
                    restrictionTimer.restart()
                else if (opacity === 0 && state === stateHide)
                    bPrintStatus = false
            }
            Timer {
                id: restrictionTimer
                interval: 2000
                onTriggered: status_restriction.state = status_restriction.stateHide
            }
        }
        StatusIcon {
            id: status_highlight
            strImageSource: status.images + "V9M_OSD_HIGHLIGHT_N.png"
            bPrintStatus: ScreenMsgProc.current_highlight_state === 1
            bVisibleScene: ScreenMsgProc.current_highlight_state === 1
        }
        StatusIcon {
            id: status_mask
            strImageSource: status.images + "V9M_OSD_MASK_ICON_N.png"
            bPrintStatus: ScreenMsgProc.current_mask_state === 1
            bVisibleScene: ScreenMsgProc.current_mask_state === 1
        }
        StatusIcon {
            id: status_microscope
            strImageSource: status.images + "V9M_OSD_MICROSCOPE_N.png"
            bPrintStatus: ScreenMsgProc.current_microscope_state === 1
            bVisibleScene: ScreenMsgProc.current_microscope_state === 1
        }
        StatusIcon {
            id: status_comparepicture
            strImageSource: status.images + "V9M_OSD_COMPAREPICTURE_N.png"
            bPrintStatus: ScreenMsgProc.current_comparepicture_state === 1 || ScreenMsgProc.current_comparepicture_state === 2
            bVisibleScene: bPrintStatus
        }
    }
}
