// System setting menu: eighteen rows on four pages; the keys skip rows that the camera's state rules out.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Setting_Menu {
    id: scene_setting_system
    title: "qrc:///Set2_S1_title.png"
    backComponent: componentSettingSystem
    firstRow: ScreenMsgProc.state_switchcable ? 0 : 2
    state: "menu" + page
    states: [State { name: "menu1" }, State { name: "menu2" }, State { name: "menu3" }, State { name: "menu4" }]

    function word(property) { return function () { return String(ScreenMsgProc[property]) } }
    rows: [
        { name: "sys_Resolution", picture: ":/Set2_S1_01", opens: "componentSettingSystemResolution", page: 1, value: word("state_set2_S1_01") },
        { name: "sys_AspectRatio", picture: ":/Set2_S1_02", opens: "componentSettingSystemAspectRatio", page: 1, value: word("state_set2_S1_02") },
        { name: "sys_Flicker", picture: ":/Set2_S1_03", opens: "componentSettingSystemFlickerMode", page: 1 },
        { name: "sys_AudioSwitch", picture: ":/Set2_S1_05", opens: "componentSettingSystemAudioSwitch", page: 1, value: word("state_set2_S1_05") },
        { name: "sys_SoundVol", picture: ":/Set2_S1_06", opens: "componentSettingSystemSoundVol", page: 1, value: word("state_set2_S1_06") },
        { name: "sys_RecQuality", picture: ":/Set2_S1_09", opens: "componentSettingSystemRecQuality", page: 2, value: word("state_set2_S1_09") },
        { name: "sys_RecCompression", picture: ":/Set2_S1_10", opens: "componentSettingSystemRecCompression", page: 2, value: word("state_set2_S1_10") },
        { name: "sys_RecMode", picture: ":/Set2_S1_11", opens: "componentSettingSystemRecMode", page: 2, value: word("state_set2_S1_11") },
        { name: "sys_TimelapseInterval", picture: ":/Set2_S1_12", opens: "componentSettingSystemTimelapseInterval", page: 2, value: word("state_set2_S1_12") },
        { name: "sys_PowerSaving", picture: ":/Set2_S1_14", opens: "componentSettingSystemPowerSaving", page: 2, value: word("state_set2_S1_14") },
        { name: "sys_Language", picture: ":/Set2_S1_15", opens: "componentSettingSystemLanguage", page: 3, value: word("state_set2_S1_15") },
        { name: "sys_Initialize", picture: ":/Set2_S1_16", opens: "componentSettingSystemInitialize", page: 3 },
        { name: "sys_SDFormat", picture: ":/Set2_S1_17", opens: "componentSettingSystemSDFormat", page: 3 },
        { name: "sys_USBFormat", picture: ":/Set2_S1_18", opens: "componentSettingSystemUSBFormat", page: 3 },
        { name: "sys_Rotation", picture: ":/Set2_S1_20", opens: "componentSettingSystemRotation", page: 3, value: word("state_set2_S1_20") },
        { name: "sys_Memory", picture: ":/Set2_S1_22", opens: "componentSettingSystemMemory", page: 4 },
        { name: "sys_AutoStart", picture: ":/Set2_S1_25", opens: "componentSettingSystemAutoStart", page: 4, value: word("state_set2_S1_25") },
        { name: "sys_SaveDestination", picture: ":/Set2_S1_26", opens: "componentSettingSystemSaveDestination", page: 4, value: word("state_set2_S1_26") }
    ]

    // Each move tests the model at the moment of the key press.
    downOf: function (i) {
        var cable = ScreenMsgProc.state_switchcable
        var sd = ScreenMsgProc.state_mount_sd === 1
        var usb = ScreenMsgProc.state_mount_usb === 1
        switch (i) {
        case 0: return cable ? 1 : 2
        case 3: return ScreenMsgProc.state_set2_S1_05 === "AudioOff" ? 5 : 4
        case 10: return ScreenMsgProc.current_record === 1 ? 14 : 11
        case 11: return sd ? 12 : usb ? 13 : 14
        case 12: return usb ? 13 : 14
        case 14: return cable ? 15 : 16
        case 17: return cable ? 0 : 2
        default: return i + 1
        }
    }
    upOf: function (i) {
        var cable = ScreenMsgProc.state_switchcable
        var sd = ScreenMsgProc.state_mount_sd === 1
        var usb = ScreenMsgProc.state_mount_usb === 1
        switch (i) {
        case 0: return 17
        case 1: return cable ? 0 : 17
        case 2: return cable ? 1 : 17
        case 5: return ScreenMsgProc.state_set2_S1_05 === "AudioOff" ? 3 : 4
        case 13: return sd ? 12 : 11
        case 14: return usb ? 13 : sd ? 12 : 11
        case 16: return cable ? 15 : 14
        default: return i - 1
        }
    }
}
