// Media choice for the comparison: still pictures of the SD card or of the USB memory, and back.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import ".."

FocusScope {
    id: scene
    width: 800
    height: 480
    focus: true

    readonly property bool sdMounted: ScreenMsgProc.state_mount_sd === 1
    readonly property bool usbMounted: ScreenMsgProc.state_mount_usb === 1

    function refresh() {
        sdStill.mediaSourceChanged()
        usbStill.mediaSourceChanged()
    }
    function moveTo(cursor) {
        ScreenMsgProc.hidePenCursor = 3
        cursor.forceActiveFocus()
    }
    function focusFirst() {
        if (sdMounted)
            sdStillCursor.forceActiveFocus()
        else if (usbMounted)
            usbStillCursor.forceActiveFocus()
        else
            backCursor.forceActiveFocus()
    }
    function leave() {
        var restore = ScreenMsgProc.restore_state_input
        if (ScreenMsgProc.state_input !== restore
                && (restore === "Camera" || restore.indexOf("HDMI") >= 0 || restore === "RGB"))
            ScreenMsgProc.state_input = restore
        ScreenMsgProc.hidePenCursor = 16
        ScreenMsgProc.state_set_comparepicture = "OFF"
        root.isShowMenuTimerRun = true
        stackView.pop()
    }
    function isTop() { return stackView.currentItem === scene }
    // A medium gone: the other one's button when it is there, else the back button.
    function mediumChanged(removed, otherMounted, otherCursor) {
        if (!isTop())
            return
        ScreenMsgProc.hidePenCursor = 3
        refresh()
        if (!removed)
            return
        if (otherMounted)
            otherCursor.forceActiveFocus()
        else
            backCursor.forceActiveFocus()
    }

    Component.onCompleted: {
        ScreenMsgProc.hidePenCursor = 16
        focusFirst()
        ScreenMsgProc.state_scene = "state_selectmedia_comparison"
        ScreenMsgProc.state_set_comparepicture = "COMPARE SELECT MEDIA"
        refresh()
    }
    Stack.onStatusChanged: {
        if (Stack.status !== Stack.Active)
            return
        ScreenMsgProc.hidePenCursor = 16
        focusFirst()
        refresh()
    }
    Connections {
        target: ScreenMsgProc
        function onSigSdMoundChanged(iSdMountState) { scene.mediumChanged(iSdMountState !== 1, scene.usbMounted, usbStillCursor) }
        function onSigUsbMoundChanged(iUsbMountState) { scene.mediumChanged(iUsbMountState !== 1, scene.sdMounted, sdStillCursor) }
    }

    Keys.onPressed: {
        event.accepted = true
        var k = event.key
        if (sdStillCursor.activeFocus) {
            if (k === Qt.Key_Right) moveTo(usbMounted ? usbStillCursor : backCursor)
            else if (k === Qt.Key_Enter && sdMounted) { ScreenMsgProc.hidePenCursor = 16; sdStill.changeStateInput() }
        } else if (usbStillCursor.activeFocus) {
            if (k === Qt.Key_Right) moveTo(backCursor)
            else if (k === Qt.Key_Left && sdMounted) moveTo(sdStillCursor)
            else if (k === Qt.Key_Enter && usbMounted) { ScreenMsgProc.hidePenCursor = 16; usbStill.changeStateInput() }
        } else if (backCursor.activeFocus) {
            if (k === Qt.Key_Left && usbMounted) moveTo(usbStillCursor)
            else if (k === Qt.Key_Left && sdMounted) moveTo(sdStillCursor)
            else if (k === Qt.Key_Enter) leave()
        }
    }

    Image { anchors.fill: parent; source: "image://image_provider/:/qmls/images/KDOSD_R0_Background2.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///INPUT2_title.png" }

    Button_Setting3 {
        id: sdStill
        x: 50; y: 168
        filePath: "image://image_provider/:/INPUT3_1"
        strCmd: "SelectMedia"; strParam: "SDimage"; strParam2: "SDcomparison"
        onButton_pressed: sdStillCursor.forceActiveFocus()
        Button_Cursor { id: sdStillCursor }
    }
    Button_Setting3 {
        id: usbStill
        x: 420; y: 168
        filePath: "image://image_provider/:/INPUT3_2"
        strCmd: "SelectMedia"; strParam: "USBimage"; strParam2: "USBcomparison"
        onButton_pressed: usbStillCursor.forceActiveFocus()
        Button_Cursor { id: usbStillCursor }
    }
    Button_Back {
        id: backButton
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentInputSelectMediaComparison
        Backbtn_cursor { id: backCursor }
    }
}
