// Region choice at the first start: five region buttons, then a question with OK and Cancel; OK tells the hub the region's word.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import ".." as Kd85

ApplicationWindow {
    id: window
    objectName: "Scene_Destination"
    width: 800
    height: 480
    color: "transparent"
    visible: true

    property string destination: "e"
    property bool show_dialog: false

    // Letter: the button's place, its picture prefix and parameter, and where each arrow leads.
    readonly property var regions: ({
        "e": { param: "NorthAmerica", x: 50, y: 168, up: "", down: "f", left: "", right: "j" },
        "j": { param: "Japan", x: 420, y: 168, up: "", down: "d", left: "e", right: "" },
        "f": { param: "France", x: 50, y: 242, up: "e", down: "z", left: "", right: "d" },
        "d": { param: "Deutschland", x: 420, y: 242, up: "j", down: "z", left: "f", right: "" },
        "z": { param: "China", x: 50, y: 316, up: "f", down: "", left: "", right: "" }
    })
    readonly property var words: ({ "j": "JP", "e": "US", "d": "EU", "f": "EU", "z": "CH" })
    readonly property string letter: ["d", "f", "j", "z"].indexOf(destination) >= 0 ? destination.toUpperCase() : "E"

    function regionCursor(l) {
        for (var i = 0; i < regionButtons.count; ++i) {
            if (regionButtons.itemAt(i).region === l)
                return regionButtons.itemAt(i).cursor
        }
        return regionButtons.itemAt(0).cursor
    }
    function updateActiveFocus() {
        if (show_dialog)
            okCursor.forceActiveFocus()
        else
            regionCursor(destination).forceActiveFocus()
    }
    function select(l) {
        if (l === "")
            return
        destination = l
        updateActiveFocus()
    }

    Component.onCompleted: {
        updateActiveFocus()
        ScreenMsgProc.setCurrentScreenToC(ScreenMsgProc.QML_SCENE_DESTINATION)
    }

    Item {
        width: 800
        height: 480
        Keys.onPressed: {
            event.accepted = true
            if (!window.show_dialog) {
                var r = window.regions[window.destination] || window.regions["e"]
                if (event.key === Qt.Key_Up)
                    window.select(r.up)
                else if (event.key === Qt.Key_Down)
                    window.select(r.down)
                else if (event.key === Qt.Key_Left)
                    window.select(r.left)
                else if (event.key === Qt.Key_Right)
                    window.select(r.right)
                else if (event.key === Qt.Key_Enter) {
                    window.show_dialog = true
                    window.updateActiveFocus()
                }
            } else if (okCursor.activeFocus) {
                if (event.key === Qt.Key_Right)
                    cancelCursor.forceActiveFocus()
                else if (event.key === Qt.Key_Enter)
                    ScreenMsgProc.destination = window.words[window.destination] || "US"
            } else if (cancelCursor.activeFocus) {
                if (event.key === Qt.Key_Left) {
                    okCursor.forceActiveFocus()
                } else if (event.key === Qt.Key_Enter) {
                    window.show_dialog = false
                    window.updateActiveFocus()
                }
            }
        }

        Image { anchors.fill: parent; source: "qrc:/qmls/images/V9M_Area_background.png" }
        Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:/qmls/images/V9M_Area_" + window.letter + "1.png" }
        Image { x: 0; y: 80; width: 800; height: 60; source: "qrc:/qmls/images/V9M_Area_" + window.letter + "2.png" }

        FocusScope {
            id: regionScope
            anchors.fill: parent
            Repeater {
                id: regionButtons
                model: ["e", "j", "f", "d", "z"]
                delegate: Kd85.Button_Setting3 {
                    readonly property string region: modelData
                    readonly property alias cursor: cursor
                    x: window.regions[region].x
                    y: window.regions[region].y
                    filePath: "qrc:/qmls/images/V9M_Area_" + region.toUpperCase() + "3_"
                    strCmd: "Destination"
                    strParam: window.regions[region].param
                    onButton_pressed: { letter = "N"; if (!window.show_dialog) window.select(region) }
                    Button_Cursor { id: cursor; objectName: "region_" + modelData }
                }
            }
        }

        Image {
            anchors.fill: parent
            visible: window.show_dialog
            source: visible ? "qrc:/qmls/images/V9M_Area_" + window.letter + "4.png" : ""
        }

        FocusScope {
            id: questionScope
            anchors.fill: parent
            visible: window.show_dialog
            Kd85.Button_Setting3 {
                x: 200
                y: 316
                width: 180
                filePath: "qrc:/qmls/images/V9M_Area_ok_"
                strCmd: "Destination"
                strParam: "Ok"
                onButton_pressed: letter = "N"
                Button_Cursor { id: okCursor; objectName: "question_ok" }
            }
            Kd85.Button_Setting3 {
                x: 410
                y: 316
                width: 180
                filePath: "qrc:/qmls/images/V9M_Area_cancel_"
                strCmd: "Destination"
                strParam: "Cancel"
                onButton_pressed: letter = "N"
                Button_Cursor { id: cancelCursor; objectName: "question_cancel" }
            }
        }
    }
}
