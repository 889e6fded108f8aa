// One icon of the status row: fades in while its function is active and the screen allows it; takes no room while hidden.
import QtQuick 2.4

Image {
    id: icon
    property string strImageSource: ""
    property bool bPrintStatus: false
    property bool bVisibleScene: true
    property string stateShow: "fadeIn"
    property string stateHide: "fadeOut"

    opacity: 0.0
    visible: bVisibleScene && bPrintStatus && opacity !== 0
    source: visible || state === stateShow ? strImageSource : ""
    width: visible ? implicitWidth : 0
    height: visible ? implicitHeight : 0

    function follow() { state = bPrintStatus ? stateShow : stateHide }
    onBPrintStatusChanged: follow()
    onBVisibleSceneChanged: follow()

    states: [
        State { name: "fadeIn"; PropertyChanges { target: icon; opacity: 1.0 } },
        State { name: "fadeOut"; PropertyChanges { target: icon; opacity: 0.0 } }
    ]
    transitions: [
        Transition { to: "fadeIn"; NumberAnimation { property: "opacity"; duration: 200; easing.type: Easing.InOutQuad } },
        Transition { to: "fadeOut"; NumberAnimation { property: "opacity"; duration: 500; easing.type: Easing.InOutQuad } }
    ]
}
