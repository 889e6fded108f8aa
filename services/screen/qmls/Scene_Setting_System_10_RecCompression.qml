// Choice screen of the RecCompression setting.
import QtQuick 2.4

Setting_Choice {
    id: scene_setting_system_reccompression
    member: "RecCompression"
    backComponent: componentSettingSystem
}
