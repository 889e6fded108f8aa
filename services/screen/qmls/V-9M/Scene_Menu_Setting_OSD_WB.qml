// Whiteboard: a white page under the tablet overlay, with the support functions chosen on the tablet.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: scene
    width: 800
    height: 480
    property string assistantMode: ScreenMsgProc.assistant_mode
    property bool created: false

    Component.onCompleted: created = true
    onAssistantModeChanged: if (created) root.runAssistantMode(assistantMode, false)

    Image {
        x: 0
        y: 0
        width: 800
        height: 480
        source: "image://image_provider/:/qmls/images/whiteboard.png"
        onStatusChanged: if (status === Image.Ready) root.isChangeMenuTimerRun = true
    }
}
