// Image mask: a black half over the picture, moved a step at a time and turned to the next side.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Support_Menu {
    id: scene_setting_camera_mask
    areaWidth: ScreenMsgProc.state_set2_S1_02 === "Normal" ? 800 : 600
    property int move_direction_flg: 0x1
    property real mask_x: 0
    property real mask_y: 0
    property real mask_width: areaWidth / 2
    property real mask_height: 480
    readonly property bool vertical: move_direction_flg === 0x2 || move_direction_flg === 0x4

    entries: [
        { name: "mask_cancel" }, { name: "upleft_move" }, { name: "downright_move" }, { name: "mask_switching" }
    ]
    iconBase: function (i) {
        var base = "image://image_provider/:/qmls/images/"
        return base + ["V9M_OSD_BACK_", vertical ? "V9M_OSD_MASK_UP_" : "V9M_OSD_MASK_LEFT_",
                       vertical ? "V9M_OSD_MASK_DOWN_" : "V9M_OSD_MASK_RIGHT_", "V9M_OSD_MASK_SWITCHING_"][i]
    }
    labelOf: function (i) {
        return "image://image_provider/:/" + ["BACK_MENU_STR", vertical ? "MASK_UP_STR" : "MASK_LEFT_STR",
                                              vertical ? "MASK_DOWN_STR" : "MASK_RIGHT_STR", "MASK_SWITCHING_STR"][i]
    }

    function preset(flag) {
        var w = areaWidth
        var table = { 1: [0, 0, w / 2, 480], 2: [0, 0, w, 240], 3: [w / 2, 0, w / 2, 480], 4: [0, 240, w, 240] }
        var p = table[flag]
        move_direction_flg = flag
        mask_x = p[0]; mask_y = p[1]; mask_width = p[2]; mask_height = p[3]
    }
    // One step of the mask's inner edge towards the start (-1: up or left) or the end (+1).
    function move(direction) {
        var w = areaWidth
        var sx = (w / 10) / 2
        var sy = (480 / 10) / 2
        if (vertical) {
            if (direction < 0) {
                if (move_direction_flg === 0x2 && mask_height > 0) {
                    mask_height -= sy
                } else if (move_direction_flg === 0x4 && mask_y > 0) {
                    mask_y -= sy; mask_height += sy
                }
            } else if (move_direction_flg === 0x2 && mask_y === 0 && mask_y + mask_height < 480) {
                mask_height += sy
            } else if (move_direction_flg === 0x4 && mask_y + mask_height === 480 && mask_height > 0) {
                mask_y += sy; mask_height = 480 - mask_y
            }
        } else if (direction < 0) {
            if (move_direction_flg === 0x1 && mask_width > 0) {
                mask_width -= sx
            } else if (move_direction_flg === 0x3 && mask_x > 0) {
                mask_x -= sx; mask_width += sx
            }
        } else if (move_direction_flg === 0x1 && mask_x === 0 && mask_x + mask_width < w) {
            mask_width += sx
        } else if (move_direction_flg === 0x3 && mask_x + mask_width === w && mask_width > 0) {
            mask_x += sx; mask_width = w - mask_x
        }
    }
    function cancel() {
        hold(16)
        ScreenMsgProc.state_set_mask = "OFF"
        root.isShowMenuTimerRun = true
        stackView.pop()
    }

    onAction: {
        if (name === "mask_cancel") {
            cancel()
        } else if (name === "upleft_move") {
            hold(3)
            move(-1)
        } else if (name === "downright_move") {
            hold(3)
            move(1)
        } else if (name === "mask_switching") {
            hold(3)
            preset(move_direction_flg % 4 + 1)
        }
    }
    Connections {
        target: ScreenMsgProc
        function onStopMask() {
            scene_setting_camera_mask.hold(16)
            scene_setting_camera_mask.cancel()
        }
    }

    Rectangle {
        id: mask_area
        objectName: "mask_area"
        color: "black"
        x: scene_setting_camera_mask.mask_x
        y: scene_setting_camera_mask.mask_y
        width: scene_setting_camera_mask.mask_width
        height: scene_setting_camera_mask.mask_height
    }
}
