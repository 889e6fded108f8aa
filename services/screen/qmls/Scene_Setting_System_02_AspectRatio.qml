// Choice screen of the AspectRatio setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_aspectratio
    member: "AspectRatio"
    backComponent: componentSettingSystem
}
