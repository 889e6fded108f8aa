// Frame of the initialize and format screens: Yes and No under the main window's two questions, then only the progress message.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: scene
    width: 800
    height: 480
    focus: true

    property string title: ""
    property string command: ""        // "Initialize", "SDFormat" or "USBFormat"
    property Item progress: null       // the overlay that shows the action running
    property bool visibleButton: progress === null || !progress.visible
    property Item lastChoice: noCursor

    function focusOn(cursor) {
        if (cursor !== backCursor)
            lastChoice = cursor
        cursor.forceActiveFocus()
    }

    Component.onCompleted: focusOn(noCursor)

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.clearMessage()
            root.leaveSettings()
        } else if (!scene.visibleButton) {
            // Only the progress message shows; the cursor stays on the hidden No button.
            if (event.key === Qt.Key_Enter && lastChoice === noCursor)
                no.run()
        } else if (backCursor.activeFocus) {
            if (event.key === Qt.Key_Left)
                focusOn(lastChoice)
            else if (event.key === Qt.Key_Enter)
                back.backAction()
        } else if (yesCursor.activeFocus) {
            if (event.key === Qt.Key_Right) {
                focusOn(noCursor)
            } else if (event.key === Qt.Key_Enter) {
                yes.run()
                focusOn(noCursor)
            }
        } else if (noCursor.activeFocus) {
            if (event.key === Qt.Key_Left)
                focusOn(yesCursor)
            else if (event.key === Qt.Key_Right && scene.visibleButton)
                focusOn(backCursor)
            else if (event.key === Qt.Key_Enter)
                no.run()
        }
    }

    Image { anchors.fill: parent; source: "images/KDOSD_R0_Background3.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: scene.title }

    Button_Setting3 {
        id: yes
        x: 50
        y: 242
        visible: scene.visibleButton
        filePath: scene.visibleButton ? "image://image_provider/:/Set3_S2_Initializ_Yes" : ""
        strCmd: scene.command
        strParam: "Yes"
        onButton_pressed: scene.focusOn(yesCursor)
        V9m.Button_Cursor { id: yesCursor; objectName: "yesCursor" }
    }
    Button_Setting3 {
        id: no
        x: 420
        y: 242
        visible: scene.visibleButton
        filePath: scene.visibleButton ? "image://image_provider/:/Set3_S2_Initializ_No" : ""
        strCmd: scene.command
        strParam: "No"
        onButton_pressed: scene.focusOn(noCursor)
        V9m.Button_Cursor { id: noCursor; objectName: "noCursor" }
    }

    Button_Back {
        id: back
        visible: scene.visibleButton
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentSettingSystem
        onButton_pressed: scene.focusOn(backCursor)
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
