// Brightness bar over the camera picture: shown on every brightness change, hidden 1500 ms after the last.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import zuvo.ScreenMsgProc 1.0

Item {
    id: bar
    x: 184
    y: 322
    width: 408
    height: 48
    opacity: 0.0
    visible: ScreenMsgProc.current_screen_state === ScreenMsgProc.QML_SCENE
             || ScreenMsgProc.current_screen_state === ScreenMsgProc.QML_SCENE_MENU_SETTING_OSD
    property real currentParam: -1
    property real beforeParam: -1

    function placeSlider() {
        if (!slider.hovered)
            slider.value = bar.visible ? -ScreenMsgProc.state_brightness_aperture : -9
    }
    onVisibleChanged: if (!visible) slider.value = -9

    Connections {
        target: ScreenMsgProc
        function onBrightnessStateChanged(iBrightnessValue) {
            bar.state = "fadein_brightness"
            bar.placeSlider()
            bar.beforeParam = bar.currentParam
            bar.currentParam = iBrightnessValue
            brightnesstimer.restart()
        }
        function onSigInitBrightnessState(iBrightnessValue) {
            bar.placeSlider()
            bar.beforeParam = iBrightnessValue
            bar.currentParam = iBrightnessValue
        }
    }
    Timer {
        id: brightnesstimer
        interval: 1500
        onTriggered: bar.state = "fadeout_brightness"
    }
    states: [
        State { name: "fadein_brightness" },
        State { name: "fadeout_brightness" }
    ]
    transitions: [
        Transition {
            to: "fadein_brightness"
            NumberAnimation { target: bar; property: "opacity"; to: 1.0; duration: 200; easing.type: Easing.InOutQuad }
        },
        Transition {
            to: "fadeout_brightness"
            SequentialAnimation {
                NumberAnimation { target: bar; property: "opacity"; to: 0.0; duration: 750; easing.type: Easing.InQuint }
                ScriptAction { script: bar.beforeParam = bar.currentParam }
            }
        }
    ]

    Image { x: 0; y: 0; width: 48; height: 48; source: "images/Q47T_Brightness_down.png" }
    Image { x: 384; y: 0; width: 48; height: 48; source: "images/Q47T_Brightness_up.png" }
    Slider {
        id: slider
        x: 60
        y: 18
        width: 312
        height: 12
        minimumValue: -18
        maximumValue: 0
        stepSize: 1
        value: -9
        enabled: false
        style: SliderStyle {
            groove: Item {
                implicitWidth: 312
                implicitHeight: 12
                Image { anchors.fill: parent; source: "image://image_provider/:/qmls/images/KDOSD_R0_Aperture_bar.png" }
                Rectangle {
                    x: 1
                    y: 1
                    height: 10
                    radius: 5
                    width: Math.max(0, (parent.width - 2) * (control.value - control.minimumValue)
                                    / (control.maximumValue - control.minimumValue))
                    color: define.colorBar
                }
            }
            handle: Item {}
        }
    }
}
