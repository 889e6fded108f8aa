// Choice screen of the Flicker setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_flicker
    member: "Flicker"
    backComponent: componentSettingSystemFlickerMode
}
