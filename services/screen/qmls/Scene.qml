// Live scene: transparent over the camera picture; the Menu key brings up the on-screen menu.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

FocusScope {
    width: 800
    height: 480
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: {
        if (event.key === Qt.Key_Menu) {
            ScreenMsgProc.forceUpdateMenuStateOnlyNotify(true)
            stackView.push(componentMenuSettingOSD)
            event.accepted = true
        }
    }
}
