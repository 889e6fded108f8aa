// Camera setting menu: eight rows on two pages.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Setting_Menu {
    id: scene_setting_camera
    title: "qrc:///Set2_C1_title.png"
    backComponent: componentSettingCamera
    state: "menu" + page
    states: [State { name: "menu1" }, State { name: "menu2" }]

    function word(property) { return function () { return String(ScreenMsgProc[property]) } }
    function onOff(property) { return function () { return ScreenMsgProc[property] ? "ON" : "OFF" } }
    rows: [
        { name: "cam_CameraAF", picture: ":/Set2_C1_1", opens: "componentSettingCameraAF", page: 1, value: word("state_set2_C1_1") },
        { name: "cam_CameraDZoom", picture: ":/Set2_C1_2", opens: "componentSettingCameraDZoom", page: 1, value: word("state_set2_C1_2") },
        { name: "cam_CameraAntiReflection", picture: ":/Set2_C1_8", opens: "componentSettingCameraAntiReflection", page: 1, value: onOff("state_brightness_antireflection") },
        { name: "cam_CameraWhiteBalance", picture: ":/Set2_C1_3", opens: "componentSettingCameraWhiteBalance", page: 1, value: word("state_set2_C1_3") },
        { name: "cam_CameraImageMode", picture: ":/Set2_C1_4", opens: "componentSettingCameraImageMode", page: 1, value: word("state_set2_C1_4") },
        { name: "cam_CameraContourCorrect", picture: ":/Set2_C1_6", opens: "componentSettingCameraContourCorrect", page: 2, value: word("state_set2_C1_6") },
        { name: "cam_CameraContrast", picture: ":/Set2_C1_7", opens: "componentSettingCameraContrast", page: 2, value: word("state_set2_C1_7") },
        { name: "cam_NoiseReduction", picture: ":/Set2_S3_", opens: "componentSettingCameraNoiseReduction", page: 2, value: onOff("state_noise_reduction") }
    ]
}
