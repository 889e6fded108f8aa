// USB memory format screen.
import QtQuick 2.4

Setting_Dialog {
    id: scene_setting_system_usbformat
    title: "qrc:///Set3_S2_USBformat_title.png"
    command: "USBFormat"
    progress: msg_17
}
