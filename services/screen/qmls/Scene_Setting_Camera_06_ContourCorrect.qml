// Contour correction level screen, over the live picture.
import QtQuick 2.4

Setting_Level {
    id: scene_setting_camera_contourcorrect
    setting: "state_set2_C1_6"
    title: "qrc:///Set3_C2_ContourCorrect_title.png"
    camera: true
    backComponent: componentSettingCamera
}
