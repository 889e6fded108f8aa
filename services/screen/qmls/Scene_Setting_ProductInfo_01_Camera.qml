// Camera information: name, serial number, versions and production date.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: scene_setting_productinfo_camera
    width: 800
    height: 480
    focus: true

    Component.onCompleted: backCursor.forceActiveFocus()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu)
            root.leaveSettings()
        else if (event.key === Qt.Key_Enter)
            stackView.pop()
    }

    Image { anchors.fill: parent; source: "images/KDOSD_R0_Background3.png" }
    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///Set3_P2_CameraInfo_title.png" }

    Rectangle {
        x: 0
        y: 60
        width: 800
        height: 420
        Grid {
            objectName: "infoTable"
            anchors.centerIn: parent
            columns: 4
            spacing: 10
            Repeater {
                // Each row: a blank, the label, the value and a blank.
                model: {
                    var rows = [[define.stringInfoName, ScreenMsgProc.product_name],
                                [define.stringInfoSerial, ScreenMsgProc.serial_number],
                                [define.stringInfoVersion, ScreenMsgProc.state_set2_P1_3_kernel],
                                ["CMOS FPGA", ScreenMsgProc.state_set2_P1_3_lens],
                                ["MAIN FPGA", ScreenMsgProc.state_set2_P1_3_rgb_en],
                                [define.stringInfoDate, ScreenMsgProc.create_day]]
                    var cells = []
                    for (var i = 0; i < rows.length; ++i)
                        cells.push(" ", rows[i][0], rows[i][1], " ")
                    return cells
                }
                delegate: Text {
                    width: [10, 360, 360, 10][index % 4]
                    text: modelData
                    color: define.colorText
                    font.pixelSize: 31
                    elide: Text.ElideRight
                }
            }
        }
    }

    Button_Back {
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentSettingProductInfo
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
