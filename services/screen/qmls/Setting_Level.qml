// Frame of the level setting screens: a slider from 0 to 10 whose every committed step is written to the model, the level as two digit pictures.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: scene
    width: 800
    height: 480
    focus: true

    property string setting: ""
    property Component backComponent: componentSettingSystem
    property string title: ""
    property bool camera: false   // the camera screens: no background, the bottom bar, the short groove
    property bool focusSlider: true
    readonly property alias level: slider.value
    property bool onBack: false

    function commit() { ScreenMsgProc[setting] = Math.round(slider.value) }
    function focusSliderCursor() {
        onBack = false
        sliderCursor.forceActiveFocus()
    }

    Component.onCompleted: focusSliderCursor()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.leaveSettings()
        } else if (event.key === Qt.Key_Enter) {
            commit()
            stackView.pop()
        } else if (onBack) {
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down)
                focusSliderCursor()
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            onBack = true
            backCursor.forceActiveFocus()
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
            slider.value = Math.max(0, Math.min(10, slider.value + (event.key === Qt.Key_Right ? 1 : -1)))
            commit()
        }
    }

    Image { anchors.fill: parent; visible: !scene.camera; source: visible ? "images/KDOSD_R0_Background3.png" : "" }
    Image { x: 0; y: 0; width: 800; height: 60; source: scene.title }
    Image { x: 300; y: 176; visible: !scene.camera; source: visible ? "qrc:///Set3_S2_SoundVol_bg1.png" : "" }
    Image { x: 0; y: 328; visible: !scene.camera; source: visible ? "qrc:///Set3_S2_SoundVol_bg2.png" : "" }
    Image { x: 730; y: 328; visible: !scene.camera; source: visible ? "qrc:///Set3_S2_SoundVol_bg3.png" : "" }
    Image { x: 0; y: 400; width: 800; height: 80; visible: scene.camera
            source: visible ? "qrc:///Set3_C2_ContourCorrect_btbar.png" : "" }

    Slider {
        id: slider
        objectName: "levelSlider"
        x: scene.camera ? 165 : 70
        y: scene.camera ? 396 : 303
        width: scene.camera ? 472 : 660
        height: 90
        minimumValue: 0
        maximumValue: 10
        stepSize: 1
        activeFocusOnPress: false
        Component.onCompleted: value = ScreenMsgProc[scene.setting]   // read once: no binding to the model
        onPressedChanged: {
            if (pressed) {
                scene.focusSlider = true
                scene.focusSliderCursor()
            } else {
                scene.commit()
                scene.focusSliderCursor()
            }
        }
        style: SliderStyle {
            groove: Image {
                width: control.width
                height: 12
                source: scene.camera ? "qrc:///Set3_C2_ContourCorrect_LevelBar.png" : "qrc:///Set3_S2_SoundVol_Levelbar.png"
                Rectangle {
                    width: styleData.handlePosition
                    height: parent.height
                    radius: height / 2
                    color: scene.focusSlider ? define.colorBar : "grey"
                }
            }
            handle: Item {
                width: 36
                height: 90
                Image {
                    anchors.centerIn: parent
                    source: scene.focusSlider ? "image://image_provider/:/qmls/images/KDOSD_R0_Memory_V_PlayTag_ON.png"
                                              : "image://image_provider/:/qmls/images/KDOSD_R0_Memory_V_PlayTag_OFF.png"
                }
            }
        }
    }
    // The slider's frame beside it, so that its keys reach the screen.
    Item {
        x: slider.x
        y: slider.y
        width: slider.width
        height: slider.height
        V9m.Slider_Cursor {
            id: sliderCursor
            objectName: "sliderCursor"
            anchors.topMargin: scene.camera ? parent.height * 0.2 : 0
            anchors.bottomMargin: scene.camera ? parent.height * 0.2 : 0
        }
    }

    Image {
        objectName: "ones"
        x: scene.camera ? 759 : 416
        y: scene.camera ? 414 : 188
        source: "images/KDOSD_R0_TEXT2_" + (Math.round(slider.value) % 10) + ".png"
    }
    Image {
        objectName: "tens"
        x: scene.camera ? 730 : 387
        y: scene.camera ? 414 : 188
        visible: Math.round(slider.value) === 10
        source: "images/KDOSD_R0_TEXT2_1.png"
    }

    Button_Back {
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: scene.backComponent
        onButton_pressed: { scene.onBack = true; backCursor.forceActiveFocus() }
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
