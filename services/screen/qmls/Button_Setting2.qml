// Menu row with a caption picture of the setting's current value; some rows grey out by the model's state.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: button
    width: 680
    height: 50
    property string filePath: "image://image_provider/:/qmls/images/blank_"
    property Component component: componentSetting
    property string state: "00"
    property string letter: disabled ? "D" : "N"
    signal button_pressed()

    function is(c) { return c !== null && c !== undefined && component === c }

    readonly property bool disabled: {
        if (is(componentSettingSystemResolution) || is(componentSettingSystemAspectRatio))
            return !ScreenMsgProc.state_switchcable
        if (is(componentSettingCameraMask))
            return ScreenMsgProc.initial_component !== "componentLive"
        if (is(componentSettingSystemMemory))
            return !ScreenMsgProc.state_internal_memory || ScreenMsgProc.state_uvc
        if (is(componentSettingSystemInitialize))
            return ScreenMsgProc.current_record === 1
        if (is(componentSettingSystemSDFormat))
            return ScreenMsgProc.state_mount_sd === 0 || ScreenMsgProc.current_record === 1
        if (is(componentSettingSystemUSBFormat))
            return ScreenMsgProc.state_mount_usb === 0 || ScreenMsgProc.current_record === 1
        if (is(componentSettingSystemSoundVol))
            return ScreenMsgProc.state_set2_S1_05 === "AudioOff"
        return false
    }

    // The caption picture of a value word.
    function caption(word) {
        var all = ["FHD", "HD", "UHD", "UXGA", "XGA", "H264", "HEVC", "Rotation90", "Rotation180", "UVC"]
        if (word === "")
            return ""
        if (all.indexOf(word) >= 0 || word === "10")
            return "images/KDOSD_R0_Set2State_all_" + word + ".png"
        if (word.length === 1 && word >= "0" && word <= "9")
            return "images/KDOSD_R0_Set2State_all_0" + word + ".png"
        if (["J", "E", "D", "F", "A", "Z"].indexOf(word) >= 0)
            return "images/KDOSD_R0_Set2State_Language_" + word + ".png"
        return "qrc:///" + word + ".png"
    }

    Image { anchors.fill: parent; source: button.filePath + button.letter + ".png" }
    Image { objectName: "caption"; x: 460; y: 1; width: 220; height: 48; source: button.caption(button.state) }
    MouseArea {
        anchors.fill: parent
        enabled: !button.disabled
        onPressed: { if (button.letter === "N") button.letter = "P"; button.button_pressed() }
        onExited: if (button.letter === "P") button.letter = "N"
        onCanceled: if (button.letter === "P") button.letter = "N"
        onReleased: if (button.letter === "P") button.open()
    }
    // Opens the row's screen (a release over the row, or Enter on its cursor).
    function open() {
        if (button.is(componentSettingSystemInitialize)) {
            root.clearMessage()
            msg_10.visible = true
        } else if (button.is(componentSettingSystemSDFormat) || button.is(componentSettingSystemUSBFormat)) {
            root.clearMessage()
            msg_15.visible = true
        }
        text_debug.y = button.is(componentSettingCameraMask) ? 10 : 70
        button.letter = "N"
        stackView.push(button.component)
    }
}
