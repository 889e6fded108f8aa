// Back or close button of every screen: its back action depends on the scene it belongs to.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Rectangle {
    id: button
    x: 720
    y: -20
    width: 100
    height: 100
    color: "transparent"

    property string filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back1"
    property Component component: componentSetting
    property string letter: "N"

    signal button_pressed()
    signal thumbnail_back_released()
    signal compare_thumbnail_back_released()

    function is(c) { return c !== null && c !== undefined && component === c }

    function backAction() {
        root.clearMessage()
        text_debug.y = (filePath.indexOf("KDOSD_R0_Back1") >= 0 || is(componentInputSelectMediaThumbnailImage)
                        || is(componentInputSelectMediaThumbnailComparison)) ? 10 : 70
        letter = "N"
        if (is(componentBrightness)) {
            root.changeInitialComponent()
        } else if (is(componentSetting)) {
            if (ScreenMsgProc.state_input !== ScreenMsgProc.restore_state_input
                    && ScreenMsgProc.restore_state_input === "Camera")
                ScreenMsgProc.state_input = ScreenMsgProc.restore_state_input
            stackView.pop()
        } else if (is(componentInputSelectMedia)) {
            var restore = ScreenMsgProc.restore_state_input
            if (restore === "Camera" || restore.indexOf("HDMI") >= 0 || restore === "RGB")
                ScreenMsgProc.state_input = restore
            stackView.pop()
        } else if (is(componentInputSelectMediaSDVideoPlayer)) {
            ScreenMsgProc.video_control = "Stop"
            stackView.pop()
        } else if (is(componentSettingSystemMemory)) {
            ScreenMsgProc.state_memory_play_complete = true
            stackView.pop()
        } else if (is(componentInputSelectMediaThumbnailImage)) {
            thumbnail_back_released()
        } else if (is(componentInputSelectMediaComparison)) {
            ScreenMsgProc.state_set_comparepicture = "OFF"
            root.isShowMenuTimerRun = true
            ScreenMsgProc.hidePenCursor = 16
            stackView.pop()
        } else if (is(componentInputSelectMediaThumbnailComparison)) {
            compare_thumbnail_back_released()
        } else {
            stackView.pop()
        }
    }

    Image {
        anchors.centerIn: parent
        width: 60
        height: 60
        source: button.filePath + button.letter + ".png"
    }

    MouseArea {
        anchors.fill: parent
        enabled: !msg_05.visible && !msg_06.visible
        onPressed: { button.letter = "P"; button.button_pressed() }
        onExited: button.letter = "N"
        onEntered: button.letter = "N"
        onReleased: if (button.letter === "P") button.backAction()
    }
}
