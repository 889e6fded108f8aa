// Zoom bar at the left edge: the optical part and, with digital zoom on, the digital part in its own colour.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: bar
    x: 10
    y: 60
    width: 50
    height: 480
    opacity: 0.0
    visible: ScreenMsgProc.current_screen_state === ScreenMsgProc.QML_SCENE
             || ScreenMsgProc.current_screen_state === ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD

    readonly property bool dzoom: ScreenMsgProc.state_set2_C1_2 === "ON"
    readonly property real currentParam: visible ? ScreenMsgProc.zoom_pos : 0
    readonly property int stateParam: ScreenMsgProc.zoom_state
    readonly property real maxParam: dzoom ? ScreenMsgProc.zoom_max : 16384
    property real beforeParam: -1
    readonly property real opticalHeight: maxParam > 0 ? currentParam * 350 / maxParam : 0
    readonly property color digitalColor: dzoom && currentParam > 16384 ? define.colorDZoom : define.colorBar

    onStateParamChanged: {
        if (stateParam === 0)
            state = "fadeout_zoom"
        else if (state !== "fadein_zoom")
            state = "fadein_zoom"
    }

    states: [
        State { name: "fadein_zoom" },
        State { name: "fadeout_zoom" }
    ]
    transitions: [
        Transition {
            to: "fadein_zoom"
            NumberAnimation { target: bar; property: "opacity"; to: 1.0; duration: 200; easing.type: Easing.InOutQuad }
        },
        Transition {
            to: "fadeout_zoom"
            SequentialAnimation {
                NumberAnimation { target: bar; property: "opacity"; to: 0.0; duration: 1500; easing.type: Easing.InQuint }
                ScriptAction { script: bar.beforeParam = bar.currentParam }
            }
        }
    ]

    Item {
        transform: Scale { origin.x: 10; origin.y: 10; xScale: 0.65; yScale: 0.65 }
        Image { x: 0; y: 0; source: "images/KDOSD_R0_Zoom_background.png" }
        Image { x: 18; y: 83; width: 12; height: 362; source: "images/KDOSD_R0_Zoombar.png" }
        Rectangle {
            x: 20; y: 436; width: 8; height: 8; radius: 4
            color: define.colorBar
            visible: bar.currentParam !== 0
        }
        Rectangle {
            id: optical
            x: 20; width: 8; radius: 4
            height: bar.opticalHeight
            y: 440 - height
            color: define.colorBar
        }
        Rectangle {
            x: 20; width: 8; radius: 4
            height: Math.max(0, bar.opticalHeight - 175)
            y: optical.y - 6
            color: bar.digitalColor
        }
        Rectangle {
            x: 20; width: 8; height: 8; radius: 4
            y: optical.y - 4
            color: bar.digitalColor
            visible: bar.currentParam !== 0
        }
    }
}
