// Microscope: only the end icon and the show/hide-menu icon while the camera works as a microscope.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Support_Menu {
    id: scene_support_microscope_menu
    endIconOnly: true
    entries: [
        { name: "microscope_cancel", prefix: "image://image_provider/:/qmls/images/V9M_OSD_BACK_",
          label: "image://image_provider/:/BACK_MENU_STR" }
    ]
    function cancel() {
        hold(16)
        ScreenMsgProc.state_set_microscope = "OFF"
        root.isShowMenuTimerRun = true
        stackView.pop()
    }
    onAction: if (name === "microscope_cancel") cancel()
    Connections {
        target: ScreenMsgProc
        function onStopMicroscope() { scene_support_microscope_menu.cancel() }
    }
}
