// Empty scene over the camera picture while the pen tablet draws the menu; it runs the function chosen on the tablet.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: scene
    width: 800
    height: 480
    property string assistantMode: ScreenMsgProc.assistant_mode
    property bool created: false

    Component.onCompleted: {
        created = true
        root.isChangeMenuTimerRun = true
    }
    onAssistantModeChanged: if (created) root.runAssistantMode(assistantMode, true)
}
