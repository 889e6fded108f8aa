// Message scene of the main window: background, title and message pictures; timed ones end after 3000 ms.
import QtQuick 2.4

Rectangle {
    id: scene
    width: 800
    height: 480
    color: "transparent"
    property string background: ""
    property string title: ""
    property string message: ""
    property bool fullSize: false
    property bool timed: true
    signal timeout()

    Image { anchors.centerIn: parent; source: scene.background }
    Image { x: 0; y: 0; width: 800; height: 60; source: scene.title; visible: scene.title !== "" }
    Image {
        anchors.centerIn: parent
        width: scene.fullSize ? 800 : implicitWidth
        height: scene.fullSize ? 480 : implicitHeight
        source: scene.message
    }
    Timer { interval: 3000; running: scene.timed && scene.visible; onTriggered: scene.timeout() }
}
