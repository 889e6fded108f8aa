// Message overlay of the main window: a centred picture over everything, unloaded while hidden.
import QtQuick 2.4

Rectangle {
    id: overlay
    width: 800
    height: 480
    color: "transparent"
    visible: false
    property string picture: ""
    property bool keepPicture: false
    Image { anchors.centerIn: parent; source: overlay.visible || overlay.keepPicture ? overlay.picture : "" }
}
