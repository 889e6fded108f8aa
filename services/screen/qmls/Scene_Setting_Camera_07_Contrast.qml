// Contrast level screen, over the live picture.
import QtQuick 2.4

Setting_Level {
    id: scene_setting_camera_contrast
    setting: "state_set2_C1_7"
    title: "qrc:///Set3_C2_Contrast_title.png"
    camera: true
    backComponent: componentSettingCamera
}
