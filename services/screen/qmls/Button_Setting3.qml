// Option button: its command turns the option into a write of the model, or runs a dialog step.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: button
    width: 330
    height: 50
    property string filePath: "image://image_provider/:/qmls/images/blank_"
    property string strCmd: ""
    property string strParam: ""
    property string strParam2: ""
    property string stateButton: "N"
    property string letter: stateButton
    signal button_pressed()
    signal button_released()

    function setNormal() { letter = "N" }
    function setPress() { letter = "P" }
    function setDisable() { letter = "D" }
    function setSelect() { letter = "S" }

    // The setting commands: the property written and the word written for each parameter.
    readonly property var settingWrites: ({
        "Resolution": { "p": "state_set2_S1_01", "disable": true,
                        "w": { "Auto": "Auto", "HD": "HD", "UHD": "UHD", "UXGA": "UXGA", "FHD": "FHD", "XGA": "XGA" } },
        "AspectRatio": { "p": "state_set2_S1_02", "disable": true, "w": { "Normal": "Normal", "Full": "Full" } },
        "Flicker": { "p": "state_set2_S1_03", "w": { "50Hz": "50Hz", "60Hz": "60Hz", "Auto": "Auto", "OFF": "OFF" } },
        "nd_filter": { "p": "nd_filter", "w": { "ON": 2, "OFF": 3 } },
        "AudioSwitch": { "p": "state_set2_S1_05",
                         "w": { "Mic": "Mic", "AudioOff": "AudioOff", "Built-in": "Built-in", "Line": "Line" } },
        "RecQuality": { "p": "state_set2_S1_09", "w": { "RecQuality1": "RecQuality1", "RecQuality2": "RecQuality2",
                        "RecQuality3": "RecQuality3", "RecQuality4": "RecQuality4", "RecQuality5": "RecQuality5" } },
        "RecCompression": { "p": "state_set2_S1_10", "w": { "H264": "H264", "HEVC": "HEVC" } },
        "RecMode": { "p": "state_set2_S1_11", "w": { "NormalRec": "NormalRec", "TimelapseRec": "TimelapseRec" } },
        "TimelapseInterval": { "p": "state_set2_S1_12",
                               "w": { "01m": "01m", "10m": "10m", "30m": "30m", "01h": "01h", "03h": "03h", "06h": "06h" } },
        "PowerSaving": { "p": "state_set2_S1_14",
                         "w": { "OFF": "OFF", "30m": "30m", "01h": "01h", "02h": "02h", "03h": "03h" } },
        "Language": { "p": "state_set2_S1_15", "first": true,
                      "w": { "J": "J", "E": "E", "D": "D", "F": "F", "A": "A", "Z": "Z" } },
        "Rotation": { "p": "state_set2_S1_20", "w": { "Rotation90": "Rotation90", "Rotation180": "Rotation180" } },
        "Memory": { "p": "state_set2_S1_22", "disable": true, "w": { "Save": "Save", "Play": "Play" } },
        "AutoStart": { "p": "state_set2_S1_25", "w": { "ON": "ON", "OFF": "OFF" } },
        "SaveDestination": { "p": "state_set2_S1_26", "w": { "SaveSD": "SaveSD", "SaveUSB": "SaveUSB" } },
        "AF": { "p": "state_set2_C1_1", "w": { "Zoom sync": "Zoomsync", "One-push": "Onepush", "Continuous": "Continuous" } },
        "DZoom": { "p": "state_set2_C1_2", "w": { "ON": "ON", "OFF": "OFF" } },
        "WhiteBalance": { "p": "state_set2_C1_3", "w": { "Auto": "Auto", "One-push": "Onepush",
                          "Flourescent": "FluorescentLamp", "Indoors": "Indoor", "Outdoors": "Outdoor" } },
        "ImageMode": { "p": "state_set2_C1_4", "w": { "Normal": "Normal", "Emphasis": "Emphasis", "Black/white": "WB",
                       "Color emphasis": "ColorEmphasis", "DLPPJ": "DLPPJ" } },
        "Anti_Reflection": { "p": "state_brightness_antireflection", "w": { "ON": true, "OFF": false } },
        "Noise_Reduction": { "p": "state_noise_reduction", "w": { "ON": true, "OFF": false } }
    })
    readonly property var keepScreen: ["Memory", "Initialize", "SDFormat", "USBFormat", "Language", "SelectMedia",
                                       "Delete", "Anti_Reflection", "Noise_Reduction", "WhiteBalance", "ImageMode"]
    readonly property var showNormal: ["SelectMedia", "Initialize", "SDFormat", "USBFormat", "Memory", "Delete"]

    // The hosting screen: the nearest enclosing item that offers the function.
    function host(name) {
        for (var item = button.parent; item; item = item.parent) {
            if (typeof item[name] === "function")
                return item
        }
        return null
    }
    function callHost(name) {
        var screen = host(name)
        if (screen)
            screen[name]()
    }
    function setHostVisibleButton(visible) {
        for (var item = button.parent; item; item = item.parent) {
            if (item.hasOwnProperty("visibleButton")) {
                item.visibleButton = visible
                return
            }
        }
    }

    function changeStateSettingSystem() {
        var row = settingWrites[strCmd]
        if (!row)
            return
        if (strCmd !== "Memory")
            callHost("setNormal")
        if (row.first)
            root.changeInitialComponent()
        if (row.w.hasOwnProperty(strParam))
            ScreenMsgProc[row.p] = row.w[strParam]
        if (row.disable)
            callHost("setDisable")
    }
    function changeStateSettingCamera() {
        if (strCmd === "Initialize") {
            if (strParam === "Yes") {
                if (msg_10.visible) {
                    root.clearMessage()
                    msg_11.visible = true
                } else if (msg_11.visible) {
                    root.clearMessage()
                    msg_12.visible = true
                    ScreenMsgProc.state_set2_S1_16 = true
                    setHostVisibleButton(false)
                }
            } else if (strParam === "No") {
                root.clearMessage()
                stackView.pop()
            }
        } else if (strCmd === "SDFormat" || strCmd === "USBFormat") {
            if (strParam === "Yes") {
                if (msg_15.visible) {
                    root.clearMessage()
                    msg_16.visible = true
                } else if (msg_16.visible) {
                    root.clearMessage()
                    msg_17.visible = true
                    if (strCmd === "SDFormat")
                        ScreenMsgProc.state_set2_S1_17 = true
                    else
                        ScreenMsgProc.state_set2_S1_18 = true
                    setHostVisibleButton(false)
                }
            } else if (strParam === "No") {
                root.clearMessage()
                stackView.pop()
            }
        }
    }
    function changeStateInput() {
        if (strCmd !== "SelectMedia")
            return
        ScreenMsgProc.type_req_file = strParam
        var comparison = (strParam === "SDimage" && strParam2 === "SDcomparison")
                || (strParam === "USBimage" && strParam2 === "USBcomparison")
        if (comparison) {
            ScreenMsgProc.hidePenCursor = 16
            stackView.push(componentInputSelectMediaThumbnailComparison)
            ScreenMsgProc.state_scene = strParam
        } else if (strParam === "SDimage" || strParam === "SDvideo" || strParam === "USBimage") {
            stackView.push(componentInputSelectMediaThumbnailImage)
            ScreenMsgProc.state_scene = strParam
            ScreenMsgProc.set_show_thumbnail_device(strParam === "SDimage" ? "SDstillthum"
                                                    : strParam === "SDvideo" ? "SDvideothum" : "USBstillthum")
        } else {
            return
        }
        text_debug.y = 10
    }
    function deleteaction() {
        if (strCmd !== "Delete")
            return
        if (strParam === "No") {
            ScreenMsgProc.delete_files = false
            root.clearMessage()
        } else if (strParam === "Yes") {
            if (msg_05.visible) {
                root.clearMessage()
                msg_06.visible = true
            } else if (msg_06.visible) {
                var play = ScreenMsgProc.filepath_play
                var still = /\.jpe?g$/i.test(play)
                var files = ScreenMsgProc.list_filepath
                if (ScreenMsgProc.list_delete.length === 1 && still && files.length > 1) {
                    if (root.indexThumbnail + 1 >= files.length) {
                        root.indexThumbnail = 0
                        ScreenMsgProc.filepath_play = files[0]
                    } else {
                        ScreenMsgProc.filepath_play = files[root.indexThumbnail + 1]
                    }
                    ScreenMsgProc.type_req_datetime = ScreenMsgProc.filepath_play
                    ScreenMsgProc.delete_files = true
                    root.clearMessage()
                } else if (ScreenMsgProc.list_delete.length === 1 && still && files.length === 1) {
                    ScreenMsgProc.delete_files = true
                    root.clearMessage()
                    if (play.indexOf("/sd/") >= 0 || play.indexOf("/usb/") >= 0)
                        stackView.pop()
                } else {
                    ScreenMsgProc.delete_files = true
                    root.clearMessage()
                }
            }
        }
    }
    function mediaSourceChanged() {
        if (strParam === "SDimage" || strParam === "SDvideo")
            letter = ScreenMsgProc.state_mount_sd === 1 ? "N" : "D"
        else if (strParam === "USBimage")
            letter = ScreenMsgProc.state_mount_usb === 1 ? "N" : "D"
    }
    // Every change of the question's picture prefix shows the button normal again.
    onFilePathChanged: if (strCmd === "Delete") letter = "N"

    Image { anchors.fill: parent; source: button.filePath === "" ? "" : button.filePath + button.letter + ".png" }
    MouseArea {
        anchors.fill: parent
        onPressed: {
            if (button.letter !== "S" && button.letter !== "D")
                button.letter = "P"
            if (button.letter !== "D")
                button.button_pressed()
        }
        onExited: if (button.letter === "P") button.letter = "N"
        onCanceled: if (button.letter !== "S" && button.letter !== "D") button.letter = "N"
        onReleased: if (button.letter === "P") button.run()
    }
    // The button's command (a release over it, or Enter on its cursor).
    function run() {
        button.changeStateInput()
        button.changeStateSettingSystem()
        button.changeStateSettingCamera()
        button.button_released()
        button.deleteaction()
        if (typeof stackView === "undefined")
            return  // the region choice window has no scene stack
        if (button.keepScreen.indexOf(button.strCmd) < 0)
            stackView.pop()
        button.letter = button.showNormal.indexOf(button.strCmd) >= 0 ? "N" : "S"
    }
}
