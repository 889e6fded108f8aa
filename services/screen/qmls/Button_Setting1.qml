// Menu row that pushes its screen.
import QtQuick 2.4

Item {
    id: button
    width: 400
    height: 50
    property string filePath: "image://image_provider/:/qmls/images/blank_"
    property Component component: componentSetting
    property string letter: "N"
    signal button_pressed()

    Image { anchors.fill: parent; source: button.filePath + button.letter + ".png" }
    MouseArea {
        anchors.fill: parent
        onPressed: { button.letter = "P"; button.button_pressed() }
        onExited: button.letter = "N"
        onCanceled: button.letter = "N"
        onReleased: if (button.letter === "P") { button.letter = "N"; stackView.push(button.component) }
    }
}
