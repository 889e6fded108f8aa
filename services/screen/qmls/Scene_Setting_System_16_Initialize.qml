// Initialize screen: the factory settings restored after two questions.
import QtQuick 2.4

Setting_Dialog {
    id: scene_setting_system_initialize
    title: "qrc:///Set3_S2_Initializ_title.png"
    command: "Initialize"
    progress: msg_12
}
