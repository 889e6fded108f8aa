// Flicker submenu: the flicker frequency and the ND filter, one below the other.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import ".." as Kd85

Kd85.Setting_Menu {
    id: scene_setting_system_flicker_mode
    background: "../images/KDOSD_R0_Background3.png"
    title: "qrc:///Set3_S2_Flicker_title.png"
    backComponent: componentSettingSystemFlickerMode
    listX: 50
    listY: 242
    rows: [
        { name: "button_setting3_Flicker", picture: ":/Set2_S1_29", opens: "componentSettingSystemFlicker", page: 1,
          value: function () { return ScreenMsgProc.state_set2_S1_03 } },
        { name: "button_setting3_Nd_Filter", picture: ":/Set2_S1_30", opens: "componentSettingSystemNdFilter", page: 1,
          value: function () { return ScreenMsgProc.nd_filter === 3 ? "OFF" : ScreenMsgProc.nd_filter === 2 ? "ON" : "" } }
    ]
}
