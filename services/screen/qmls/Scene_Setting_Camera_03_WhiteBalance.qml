// Choice screen of the WhiteBalance setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_camera_whitebalance
    member: "WhiteBalance"
    backComponent: componentSettingCamera
}
