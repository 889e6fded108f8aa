// Key focus frame of a slider: 9 pixels outside on the left and right, flush at the top and bottom.
import QtQuick 2.4

Rectangle {
    anchors.fill: parent
    anchors.leftMargin: -9
    anchors.rightMargin: -9
    color: "transparent"
    radius: 5
    border.width: 3
    border.color: activeFocus ? "#ddf400" : "transparent"
}
