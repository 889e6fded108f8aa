// Stand-in screen until the user interface is built: the model's singleton in reach.
import QtQuick 2.0
import zuvo.ScreenMsgProc 1.0

Item {
    objectName: "Scene_Destination"
    property string scene: ScreenMsgProc.state_scene
}
