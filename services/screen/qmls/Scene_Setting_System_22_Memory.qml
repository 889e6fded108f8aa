// Internal memory screen: save the picture or play the saved one; inert from the request until the main window renews it.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: scene_setting_system_memory
    width: 800
    height: 480
    focus: true

    property bool isIgnore: false
    readonly property bool saved: ScreenMsgProc.internal_memory_data === 1

    function setDisable() {
        save.setDisable()
        play.setDisable()
        isIgnore = true
    }

    Component.onCompleted: saveCursor.forceActiveFocus()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.leaveSettings()
        } else if (saveCursor.activeFocus) {
            if (event.key === Qt.Key_Right)
                (saved ? playCursor : backCursor).forceActiveFocus()
            else if (event.key === Qt.Key_Enter && !isIgnore)
                save.run()
        } else if (playCursor.activeFocus) {
            if (event.key === Qt.Key_Right)
                backCursor.forceActiveFocus()
            else if (event.key === Qt.Key_Left)
                saveCursor.forceActiveFocus()
            else if (event.key === Qt.Key_Enter && saved && !isIgnore)
                play.run()
        } else if (backCursor.activeFocus) {
            if (event.key === Qt.Key_Left)
                (saved ? playCursor : saveCursor).forceActiveFocus()
            else if (event.key === Qt.Key_Enter)
                stackView.pop()
        }
    }

    Image { anchors.fill: parent; source: "images/KDOSD_R0_Background3.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///Set3_S2_Memory_title.png" }

    Button_Setting3 {
        id: save
        x: 50
        y: 242
        filePath: "image://image_provider/:/Set3_S2_Memory_1"
        stateButton: ScreenMsgProc.state_internal_memory ? "N" : "D"
        strCmd: "Memory"
        strParam: "Save"
        onButton_pressed: saveCursor.forceActiveFocus()
        V9m.Button_Cursor { id: saveCursor; objectName: "saveCursor" }
    }
    Button_Setting3 {
        id: play
        x: 420
        y: 242
        filePath: "image://image_provider/:/Set3_S2_Memory_2"
        stateButton: ScreenMsgProc.state_internal_memory && scene_setting_system_memory.saved ? "N" : "D"
        strCmd: "Memory"
        strParam: "Play"
        onButton_pressed: playCursor.forceActiveFocus()
        V9m.Button_Cursor { id: playCursor; objectName: "playCursor" }
    }

    Button_Back {
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentSettingSystem
        onButton_pressed: backCursor.forceActiveFocus()
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }

    MouseArea {
        anchors.fill: parent
        enabled: scene_setting_system_memory.isIgnore
    }
}
