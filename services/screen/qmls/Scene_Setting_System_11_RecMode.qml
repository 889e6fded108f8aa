// Choice screen of the RecMode setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_recmode
    member: "RecMode"
    backComponent: componentSettingSystem
}
