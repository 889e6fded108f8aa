// Highlight: everything but a window of the picture darkened; the window widens and narrows in steps, centred.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Support_Menu {
    id: scene_support_highlight
    areaWidth: ScreenMsgProc.state_set2_S1_02 === "Normal" ? 800 : 600
    property real highlight_x: areaWidth / 4
    property real highlight_y: 120
    property real highlight_width: areaWidth / 2
    property real highlight_height: 240

    entries: [
        { name: "highlight_cancel", prefix: "image://image_provider/:/qmls/images/V9M_OSD_BACK_",
          label: "image://image_provider/:/BACK_MENU_STR" },
        { name: "expand_highlight", prefix: "image://image_provider/:/qmls/images/V9M_OSD_HIGHLIGHT_EXPANSION_",
          label: "image://image_provider/:/HIGHLIGHT_EXPANSION_STR" },
        { name: "shrink_highlight", prefix: "image://image_provider/:/qmls/images/V9M_OSD_HIGHLIGHT_SHRINK_",
          label: "image://image_provider/:/HIGHLIGHT_SHRINK_STR" }
    ]

    // One axis of a widening step: position, size, step and the axis's extent.
    function widen(p, s, step, extent) {
        if (p + s + step > extent) {
            if (p + s >= extent && s < extent)
                return [p - step / 2, s + step / 2]
            if (s < extent)
                return [p - step / 2, extent - (p - step / 2)]
        } else if (p - step / 2 < 0) {
            if (s < extent)
                return [0, s + step / 2]
        } else if (s < extent) {
            if (s + step > extent)
                return [p - (extent - s) / 2, extent]
            return [p - step / 2, s + step]
        }
        return [p, s]
    }
    function narrow(p, s, step, least) {
        if (s <= least)
            return [p, s]
        if (s - step > least)
            return [p + step / 2, s - step]
        return [p + (s - least) / 2, least]
    }
    function expand() {
        var h = widen(highlight_x, highlight_width, areaWidth / 10, areaWidth)
        var v = widen(highlight_y, highlight_height, 48, 480)
        highlight_x = h[0]; highlight_width = h[1]
        highlight_y = v[0]; highlight_height = v[1]
    }
    function shrink() {
        var v = narrow(highlight_y, highlight_height, 48, 48)
        var h = narrow(highlight_x, highlight_width, areaWidth / 10, areaWidth / 10)
        highlight_y = v[0]; highlight_height = v[1]
        highlight_x = h[0]; highlight_width = h[1]
    }
    function cancel() {
        hold(16)
        ScreenMsgProc.state_set_highlight = "OFF"
        root.isShowMenuTimerRun = true
        stackView.pop()
    }

    onAction: {
        if (name === "highlight_cancel") {
            cancel()
        } else if (name === "expand_highlight") {
            hold(3)
            expand()
        } else if (name === "shrink_highlight") {
            hold(3)
            shrink()
        }
    }
    Connections {
        target: ScreenMsgProc
        function onStopHighlight() {
            scene_support_highlight.hold(16)
            scene_support_highlight.cancel()
        }
    }

    // The darkened parts around the window.
    Rectangle { color: "black"; x: 0; y: highlight_y; width: highlight_x; height: highlight_height }
    Rectangle { color: "black"; x: highlight_x + highlight_width; y: highlight_y
                width: areaWidth - x; height: highlight_height }
    Rectangle { color: "black"; x: 0; y: 0; width: areaWidth; height: highlight_y }
    Rectangle { color: "black"; x: 0; y: highlight_y + highlight_height; width: areaWidth; height: 480 - y }
}
