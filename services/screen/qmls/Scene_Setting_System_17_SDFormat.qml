// SD card format screen.
import QtQuick 2.4

Setting_Dialog {
    id: scene_setting_system_sdformat
    title: "qrc:///Set3_S2_SDformat_title.png"
    command: "SDFormat"
    progress: msg_17
}
