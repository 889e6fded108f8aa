// Media choice for playback: still pictures of the SD card, its movies, still pictures of the USB memory.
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
        sdMovie.mediaSourceChanged()
        usbStill.mediaSourceChanged()
    }
    function focusFirst() {
        if (sdMounted)
            sdStillCursor.forceActiveFocus()
        else if (usbMounted)
            usbStillCursor.forceActiveFocus()
    }
    function isTop() { return stackView.currentItem === scene }

    Component.onCompleted: { refresh(); focusFirst() }
    Stack.onStatusChanged: {
        if (Stack.status !== Stack.Active)
            return
        if (sdMounted || usbMounted)
            focusFirst()
        refresh()
    }
    Connections {
        target: ScreenMsgProc
        function onSigSdMoundChanged(iSdMountState) {
            if (!scene.isTop())
                return
            sdStill.mediaSourceChanged()
            sdMovie.mediaSourceChanged()
            if (!scene.usbMounted) {
                if (iSdMountState === 1)
                    sdStillCursor.forceActiveFocus()
                else
                    scene.forceActiveFocus()
            } else if (iSdMountState !== 1) {
                usbStillCursor.forceActiveFocus()
            }
        }
        function onSigUsbMoundChanged(iUsbMountState) {
            if (!scene.isTop())
                return
            usbStill.mediaSourceChanged()
            if (!scene.sdMounted) {
                if (iUsbMountState === 1)
                    usbStillCursor.forceActiveFocus()
                else
                    scene.forceActiveFocus()
            } else if (iUsbMountState !== 1) {
                sdStillCursor.forceActiveFocus()
            }
        }
    }

    Keys.onPressed: {
        event.accepted = true
        var k = event.key
        if (sdStillCursor.activeFocus) {
            if (k === Qt.Key_Right && sdMounted) sdMovieCursor.forceActiveFocus()
            else if (k === Qt.Key_Down && usbMounted) usbStillCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter && sdMounted) sdStill.changeStateInput()
        } else if (sdMovieCursor.activeFocus) {
            if (k === Qt.Key_Left && sdMounted) sdStillCursor.forceActiveFocus()
            else if (k === Qt.Key_Down && usbMounted) usbStillCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter && sdMounted) sdMovie.changeStateInput()
        } else if (usbStillCursor.activeFocus) {
            if (k === Qt.Key_Up && sdMounted) sdStillCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter && usbMounted) usbStill.changeStateInput()
        }
    }

    Image { anchors.fill: parent; source: "image://image_provider/:/qmls/images/KDOSD_R0_Background2.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///INPUT2_title.png" }

    Button_Setting3 {
        id: sdStill
        x: 50; y: 168
        filePath: "image://image_provider/:/INPUT2_1"
        strCmd: "SelectMedia"; strParam: "SDimage"
        onButton_pressed: sdStillCursor.forceActiveFocus()
        Button_Cursor { id: sdStillCursor }
    }
    Button_Setting3 {
        id: sdMovie
        x: 420; y: 168
        filePath: "image://image_provider/:/INPUT2_2"
        strCmd: "SelectMedia"; strParam: "SDvideo"
        onButton_pressed: sdMovieCursor.forceActiveFocus()
        Button_Cursor { id: sdMovieCursor }
    }
    Button_Setting3 {
        id: usbStill
        x: 50; y: 242
        filePath: "image://image_provider/:/INPUT2_3"
        strCmd: "SelectMedia"; strParam: "USBimage"
        onButton_pressed: usbStillCursor.forceActiveFocus()
        Button_Cursor { id: usbStillCursor }
    }
}
