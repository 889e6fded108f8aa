// Comparison menu: the two icons over the hub's side-by-side pictures, back to the comparison thumbnails and hide or show.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import ".."

FocusScope {
    id: menu
    width: 800
    height: 480
    focus: true

    readonly property bool icon_visible: ScreenMsgProc.current_menu_state === 1
    property int width_base: 60
    property int height_base: 60
    readonly property string images: "image://image_provider/:/qmls/images/"
    readonly property bool tablet: ScreenMsgProc.use_tablet_enable
    readonly property bool showPicture: tablet && !icon_visible
    property string ic_BackBtnNameState: images + "V9M_OSD_BACK_N"
    property string ic_HideShowNameState: images + (showPicture ? "V9M_OSD_SHOW_MENU_N.png" : "V9M_OSD_HIDE_MENU_N.png")
    readonly property bool hideShowShown: tablet || icon_visible

    function wait(n) { ScreenMsgProc.hidePenCursor = n }
    function backToThumbnails() {
        wait(16)
        stackView.pop()
    }
    function leave() {
        ScreenMsgProc.state_set_comparepicture = "OFF"
        if (tablet) {
            wait(16)
            root.isShowMenuTimerRun = true
            stackView.pop(stackView.get(0))
            root.pushScene(componentMenuSettingOSDDummy)
        } else {
            ScreenMsgProc.forceUpdateMenuStateOnlyNotify(false)
            stackView.pop(stackView.get(0))
            root.pushScene(componentMenuSettingOSD)
        }
    }

    Component.onCompleted: { wait(16); backCursor.forceActiveFocus() }
    Stack.onStatusChanged: if (Stack.status === Stack.Active) { wait(16); backCursor.forceActiveFocus() }
    Connections {
        target: ScreenMsgProc
        function onSigMenuDisplayChanged(iMenuDisplayState) {
            menu.ic_HideShowNameState = menu.images + (iMenuDisplayState === 1 ? "V9M_OSD_HIDE_MENU_N.png" : "V9M_OSD_SHOW_MENU_N.png")
        }
        function onSigChangedCompareThumbailFromSystem() { menu.backToThumbnails() }
        function onStopComparepicture() { menu.leave() }
        function onGetFilePath_update() {
            if (ScreenMsgProc.list_filepath.length > 0)
                return
            var restore = ScreenMsgProc.restore_state_input
            if (ScreenMsgProc.state_input !== restore
                    && (restore === "Camera" || restore.indexOf("HDMI") >= 0 || restore === "RGB"))
                ScreenMsgProc.state_input = restore
            menu.leave()
        }
    }

    Keys.onPressed: {
        event.accepted = true
        var k = event.key
        if (k === Qt.Key_Menu) {
            ScreenMsgProc.updateMenuStateOnlyNotify()
            wait(3)
            hideCursor.forceActiveFocus()
        } else if (backCursor.activeFocus) {
            if (k === Qt.Key_Right) { wait(3); hideCursor.forceActiveFocus() }
            else if (k === Qt.Key_Enter && menu.hideShowShown) backToThumbnails()
        } else if (hideCursor.activeFocus) {
            if (k === Qt.Key_Left && menu.hideShowShown) { wait(3); backCursor.forceActiveFocus() }
            else if (k === Qt.Key_Enter && (menu.icon_visible || menu.showPicture)) { wait(3); ScreenMsgProc.updateMenuStateOnlyNotify() }
        }
    }

    Item {
        id: backIcon
        x: 14; y: menu.height - 14 - height; width: menu.width_base; height: menu.height_base
        visible: menu.icon_visible
        Image { anchors.fill: parent; source: menu.ic_BackBtnNameState }
        Button_Cursor { id: backCursor }
        Image { x: -9; anchors.bottom: parent.top; anchors.bottomMargin: 9; source: "image://image_provider/:/BACK_MENU_STR"; visible: backCursor.activeFocus }
        MouseArea {
            anchors.fill: parent
            onPressed: { menu.wait(3); menu.ic_BackBtnNameState = menu.images + "V9M_OSD_BACK_P" }
            onExited: menu.ic_BackBtnNameState = menu.images + "V9M_OSD_BACK_N"
            onCanceled: menu.ic_BackBtnNameState = menu.images + "V9M_OSD_BACK_N"
            onReleased: {
                if (menu.ic_BackBtnNameState.indexOf("_P") < 0)
                    return
                menu.ic_BackBtnNameState = menu.images + "V9M_OSD_BACK_N"
                menu.backToThumbnails()
            }
        }
    }
    Item {
        id: hideIcon
        x: menu.width - 14 - width; y: menu.height - 14 - height; width: menu.width_base; height: menu.height_base
        visible: menu.hideShowShown
        Image { anchors.fill: parent; source: menu.ic_HideShowNameState }
        Button_Cursor { id: hideCursor }
        Image {
            anchors.right: parent.right; anchors.rightMargin: -9; anchors.bottom: parent.top; anchors.bottomMargin: 9
            source: menu.showPicture ? "image://image_provider/:/SHOW_MENU_STR.png" : "image://image_provider/:/HIDE_MENU_STR.png"
            visible: hideCursor.activeFocus
        }
        MouseArea {
            anchors.fill: parent
            onPressed: {
                menu.wait(3)
                hideCursor.forceActiveFocus()
                menu.ic_HideShowNameState = menu.images + (menu.showPicture ? "V9M_OSD_SHOW_MENU_P.png" : "V9M_OSD_HIDE_MENU_P.png")
            }
            onExited: menu.ic_HideShowNameState = menu.images + (menu.showPicture ? "V9M_OSD_SHOW_MENU_N.png" : "V9M_OSD_HIDE_MENU_N.png")
            onCanceled: menu.ic_HideShowNameState = menu.images + (menu.showPicture ? "V9M_OSD_SHOW_MENU_N.png" : "V9M_OSD_HIDE_MENU_N.png")
            onReleased: ScreenMsgProc.updateMenuStateOnlyNotify()
        }
    }
}
