// Key focus frame of a back button: inset by a fifth of the button on every side (the picture).
import QtQuick 2.4

Rectangle {
    anchors.fill: parent
    anchors.leftMargin: parent.width * 0.2
    anchors.rightMargin: parent.width * 0.2
    anchors.topMargin: parent.height * 0.2
    anchors.bottomMargin: parent.height * 0.2
    color: "transparent"
    radius: 5
    border.width: 3
    border.color: activeFocus ? "#ddf400" : "transparent"
}
