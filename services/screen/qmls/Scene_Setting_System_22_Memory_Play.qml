// Memory playback: the saved picture shows through; the back button ends the playback.
import QtQuick 2.4
import "V-9M" as V9m

Rectangle {
    id: scene_setting_system_memory_play
    width: 800
    height: 480
    color: "transparent"
    focus: true

    Component.onCompleted: backCursor.forceActiveFocus()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu)
            root.leaveSettings()
        else if (event.key === Qt.Key_Enter)
            back.backAction()
    }

    Button_Back {
        id: back
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentSettingSystemMemory
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
