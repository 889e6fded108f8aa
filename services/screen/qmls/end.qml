// Closing screen as a window of its own: a power-off before the live picture (in the start or the region choice).
import QtQuick 2.4
import QtQuick.Window 2.2
import zuvo.ScreenMsgProc 1.0

Window {
    objectName: "endWindow"
    width: 800
    height: 480
    color: "transparent"
    visible: true

    Scene_End {
        Component.onCompleted: ScreenMsgProc.setCurrentScreenToC(ScreenMsgProc.QML_SCENE_END)
    }
}
