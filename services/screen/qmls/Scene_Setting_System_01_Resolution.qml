// Choice screen of the Resolution setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_resolution
    member: "Resolution"
    backComponent: componentSettingSystem
}
