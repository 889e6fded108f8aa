// Choice screen of the ImageMode setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_camera_imagemode
    member: "ImageMode"
    backComponent: componentSettingCamera
}
