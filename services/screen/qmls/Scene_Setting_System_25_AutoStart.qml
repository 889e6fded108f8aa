// Choice screen of the AutoStart setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_autostart
    member: "AutoStart"
    backComponent: componentSettingSystem
}
