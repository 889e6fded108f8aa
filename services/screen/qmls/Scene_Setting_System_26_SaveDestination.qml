// Choice screen of the SaveDestination setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_savedestination
    member: "SaveDestination"
    backComponent: componentSettingSystem
}
