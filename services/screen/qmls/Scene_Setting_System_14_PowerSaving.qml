// Choice screen of the PowerSaving setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_powersaving
    member: "PowerSaving"
    backComponent: componentSettingSystem
}
