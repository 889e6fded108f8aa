// Choice screen of the Rotation setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_rotation
    member: "Rotation"
    backComponent: componentSettingSystem
}
