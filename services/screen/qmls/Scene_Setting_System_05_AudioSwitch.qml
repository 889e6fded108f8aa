// Choice screen of the AudioSwitch setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_audioswitch
    member: "AudioSwitch"
    backComponent: componentSettingSystem
}
