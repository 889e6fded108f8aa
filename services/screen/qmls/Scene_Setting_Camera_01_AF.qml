// Choice screen of the AF setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_camera_af
    member: "AF"
    backComponent: componentSettingCamera
}
