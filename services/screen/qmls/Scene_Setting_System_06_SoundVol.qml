// Audio volume level screen.
import QtQuick 2.4

Setting_Level {
    id: scene_setting_system_soundvol
    setting: "state_set2_S1_06"
    title: "qrc:///Set3_S2_SoundVol_title.png"
    backComponent: componentSettingSystem
}
