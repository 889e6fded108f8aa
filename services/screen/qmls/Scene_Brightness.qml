// Brightness screen, touch only: lamp and anti-reflection switches, the aperture slider and its default button.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import zuvo.ScreenMsgProc 1.0

Rectangle {
    id: scene
    width: 800
    height: 480
    color: "transparent"
    property bool focusSlider: true
    property string defaultPicture: "image://image_provider/:/qmls/images/KDOSD_R0_Default_OFF.png"
    readonly property string images: "image://image_provider/:/qmls/images/"

    Component.onCompleted: slider.value = -ScreenMsgProc.state_brightness_aperture
    Connections {
        target: ScreenMsgProc
        function onChangedSetting() { if (!slider.hovered) slider.value = -ScreenMsgProc.state_brightness_aperture }
    }

    Image { x: 0; y: 0; width: 800; height: 60; source: "qrc:///Brightness_title.png" }
    Button_Back { component: componentBrightness; filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back1" }
    Image { x: 0; y: 370; source: "qrc:///Brightness_underbar.png" }

    MouseArea {
        x: 50 - width / 2; y: 420 - height / 2; width: 130; height: 120
        onClicked: ScreenMsgProc.state_brightness_lamp = !ScreenMsgProc.state_brightness_lamp
        Image {
            anchors.centerIn: parent; width: 71; height: 42
            source: scene.images + (ScreenMsgProc.state_brightness_lamp ? "KDOSD_R0_Lamp_ON.png" : "KDOSD_R0_Lamp_OFF.png")
        }
    }
    MouseArea {
        x: 199 - width / 2; y: 420 - height / 2; width: 80; height: 90
        onPressed: if (scene.focusSlider) scene.defaultPicture = scene.images + "KDOSD_R0_Default_ON.png"
        onExited: scene.defaultPicture = scene.images + "KDOSD_R0_Default_OFF.png"
        onReleased: {
            if (scene.defaultPicture === scene.images + "KDOSD_R0_Default_ON.png") {
                slider.value = -7
                ScreenMsgProc.state_brightness_aperture = 7
                scene.focusSlider = false
            }
            scene.defaultPicture = scene.images + "KDOSD_R0_Default_OFF.png"
        }
        Image { anchors.centerIn: parent; width: 42; height: 42; source: scene.defaultPicture }
    }
    MouseArea {
        x: 675 - width / 2; y: 420 - height / 2; width: 130; height: 120
        onClicked: ScreenMsgProc.state_brightness_antireflection = !ScreenMsgProc.state_brightness_antireflection
        Image {
            anchors.centerIn: parent
            source: scene.images + (ScreenMsgProc.state_brightness_antireflection ? "KDOSD_R0_Antireflection_ON.png"
                                                                                   : "KDOSD_R0_Antireflection_OFF.png")
        }
    }
    Slider {
        id: slider
        x: 268
        y: 396
        width: 312
        height: 90
        minimumValue: -18
        maximumValue: 0
        stepSize: 1
        property int lastWhole: Math.floor(value)
        onPressedChanged: {
            if (pressed) {
                scene.focusSlider = true
                scene.defaultPicture = scene.images + "KDOSD_R0_Default_OFF.png"
            } else if (Math.abs(value) !== ScreenMsgProc.state_brightness_aperture) {
                ScreenMsgProc.state_brightness_aperture = Math.abs(value)
            }
        }
        onValueChanged: {
            if (pressed && Math.floor(value) !== lastWhole) {
                lastWhole = Math.floor(value)
                if (Math.abs(lastWhole) !== ScreenMsgProc.state_brightness_aperture)
                    ScreenMsgProc.state_brightness_aperture = Math.abs(lastWhole)
            }
        }
        style: SliderStyle {
            groove: Item {
                implicitWidth: 312
                implicitHeight: 12
                Image { anchors.fill: parent; source: "image://image_provider/:/qmls/images/KDOSD_R0_Aperture_bar.png" }
                Rectangle {
                    x: 1; y: 1; height: 10; radius: 5
                    width: styleData.handlePosition
                    color: scene.focusSlider ? define.colorBar : "grey"
                }
            }
            handle: Item {
                implicitWidth: 36
                implicitHeight: 90
                Image {
                    anchors.centerIn: parent
                    source: scene.images + (scene.focusSlider ? "KDOSD_R0_Aperture_ON.png" : "KDOSD_R0_Aperture_OFF.png")
                }
            }
        }
    }
}
