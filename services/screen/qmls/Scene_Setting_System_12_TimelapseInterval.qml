// Choice screen of the TimelapseInterval setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_timelapseinterval
    member: "TimelapseInterval"
    backComponent: componentSettingSystem
}
