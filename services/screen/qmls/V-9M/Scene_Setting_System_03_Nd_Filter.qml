// Choice screen of the nd_filter setting.
import QtQuick 2.4
import ".." as Kd85

Kd85.Setting_Choice {
    id: scene_setting_system_nd_filter
    member: "nd_filter"
    backComponent: componentSettingSystemFlickerMode
}
