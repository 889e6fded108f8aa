// Choice screen of the RecQuality setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_recquality
    member: "RecQuality"
    backComponent: componentSettingSystem
}
