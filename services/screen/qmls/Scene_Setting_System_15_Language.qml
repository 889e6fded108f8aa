// Choice screen of the Language setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_language
    member: "Language"
    backComponent: componentSettingSystem
}
