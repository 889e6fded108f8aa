// Key focus frame 9 pixels outside the control it marks; the control's keys act while it holds the focus.
import QtQuick 2.4

Rectangle {
    anchors.fill: parent
    anchors.margins: -9
    color: "transparent"
    radius: 5
    border.width: 3
    border.color: activeFocus ? "#ddf400" : "transparent"
}
