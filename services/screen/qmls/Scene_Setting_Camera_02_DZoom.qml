// Choice screen of the DZoom setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_camera_dzoom
    member: "DZoom"
    backComponent: componentSettingCamera
}
