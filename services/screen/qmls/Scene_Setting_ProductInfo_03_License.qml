// Licence texts, twenty lines a page.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: scene_setting_productinfo_license
    width: 800
    height: 480
    focus: true

    property int page: 0
    readonly property int pages: ScreenMsgProc.list_license.length

    Component.onCompleted: backCursor.forceActiveFocus()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.leaveSettings()
        } else if (backCursor.activeFocus) {
            if (event.key === Qt.Key_Down)
                license_cursor.forceActiveFocus()
            else if (event.key === Qt.Key_Enter)
                stackView.pop()
        } else if (license_cursor.activeFocus) {
            if (event.key === Qt.Key_Down && page + 1 < pages)
                ++page
            else if (event.key === Qt.Key_Up && page > 0)
                --page
            else if (event.key === Qt.Key_Up || event.key === Qt.Key_Left || event.key === Qt.Key_Right)
                backCursor.forceActiveFocus()
        }
    }

    Image { anchors.fill: parent; source: "images/KDOSD_R0_Background3.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///Set3_P2_License_title.png" }

    Rectangle {
        id: rect_text
        x: 40
        y: 80
        width: 720
        height: 420
        color: "white"
        Text {
            objectName: "licenseText"
            anchors.fill: parent
            color: "black"
            font.pixelSize: 14
            wrapMode: Text.NoWrap
            clip: true
            text: scene_setting_productinfo_license.pages > 0
                  ? ScreenMsgProc.list_license[scene_setting_productinfo_license.page] : ""
        }
        V9m.Button_Cursor {
            id: license_cursor
            objectName: "license_cursor"
            anchors.topMargin: -14
            anchors.bottomMargin: 22
            anchors.leftMargin: -19
            anchors.rightMargin: 51
        }
        MouseArea { anchors.fill: parent; onPressed: license_cursor.forceActiveFocus() }
    }

    Button_Back {
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentSettingProductInfo
        onButton_pressed: backCursor.forceActiveFocus()
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
