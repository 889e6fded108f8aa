// Frame of the support-function screens: the icon row (or one end icon) at the bottom left, the show/hide-menu icon at the bottom right, their keys and the pen-cursor holds.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0

FocusScope {
    id: support
    width: 800
    height: 480
    focus: true

    // The screen's width: the stack makes the scope its own size, so the screen is the area inside
    // it, where a screen's own items go too.
    property real areaWidth: 800
    default property alias content: area.data
    // Row entries: { name, prefix (picture base, + "N.png" or "P.png"), label }.
    property var entries: []
    // One end icon with a focus frame of its own in place of the row (the single entry's).
    property bool endIconOnly: false
    // The picture base and label of an entry; a screen may make them follow its own state.
    property var iconBase: function (i) { return entries[i].prefix }
    property var labelOf: function (i) { return entries[i].label }
    signal action(string name)

    readonly property bool icon_visible: ScreenMsgProc.current_menu_state === 1
    property int menuDisplay: ScreenMsgProc.current_menu_state
    readonly property bool showMenuPicture: ScreenMsgProc.use_tablet_enable && menuDisplay !== 1
    readonly property bool switchVisible: ScreenMsgProc.use_tablet_enable || icon_visible
    readonly property string images: "image://image_provider/:/qmls/images/"
    property bool switchPressed: false
    readonly property alias row: iconRow

    function hold(n) { ScreenMsgProc.hidePenCursor = n }
    function focusStart() {
        iconRow.currentIndex = 0
        focusFirst()
    }
    function focusFirst() {
        if (endIconOnly)
            endCursor.forceActiveFocus()
        else
            iconRow.forceActiveFocus()
    }
    function toSwitch() {
        iconRow.currentIndex = entries.length - 1
        switchCursor.forceActiveFocus()
    }
    function toggleMenu() {
        hold(3)
        ScreenMsgProc.updateMenuStateOnlyNotify()
    }

    Component.onCompleted: { hold(16); focusStart() }
    Stack.onStatusChanged: if (Stack.status === Stack.Active) { hold(16); focusStart() }

    Connections {
        target: ScreenMsgProc
        function onSigMenuDisplayChanged(iMenuDisplayState) { support.menuDisplay = iMenuDisplayState }
    }

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            hold(3)
            toSwitch()
            ScreenMsgProc.updateMenuStateOnlyNotify()
        } else if (iconRow.activeFocus) {
            if (!icon_visible)
                return
            if (event.key === Qt.Key_Left && iconRow.currentIndex > 0) {
                hold(3)
                iconRow.currentIndex--
            } else if (event.key === Qt.Key_Right) {
                hold(3)
                if (iconRow.currentIndex < entries.length - 1)
                    iconRow.currentIndex++
                else
                    toSwitch()
            } else if (event.key === Qt.Key_Enter) {
                support.action(entries[iconRow.currentIndex].name)
            }
        } else if (endCursor.activeFocus) {
            if (event.key === Qt.Key_Right) {
                hold(3)
                toSwitch()
            } else if (event.key === Qt.Key_Enter && icon_visible) {
                support.action(entries[0].name)
            }
        } else if (switchCursor.activeFocus) {
            if (event.key === Qt.Key_Left && icon_visible) {
                hold(3)
                focusFirst()
            } else if (event.key === Qt.Key_Enter && switchVisible) {
                toggleMenu()
                iconRow.currentIndex = entries.length - 1
            }
        }
    }

    Item {
        id: area
        width: support.areaWidth
        height: 480
        clip: true
    }

    ListView {
        id: iconRow
        parent: area
        objectName: "iconRow"
        z: 1
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.bottomMargin: 14
        width: 650
        height: 70
        orientation: ListView.Horizontal
        spacing: 10
        interactive: false
        visible: !support.endIconOnly && support.icon_visible
        model: support.endIconOnly ? 0 : support.entries.length
        delegate: Item {
            id: cell
            width: 70
            height: 70
            property string letter: "N"
            Image {
                anchors.centerIn: parent
                width: 60
                height: 60
                source: support.iconBase(index) + cell.letter + ".png"
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: 5
                border.width: 3
                border.color: cell.ListView.isCurrentItem && iconRow.activeFocus ? "#ddf400" : "transparent"
            }
            MouseArea {
                anchors.fill: parent
                onPressed: {
                    support.hold(3)
                    iconRow.forceActiveFocus()
                    iconRow.currentIndex = index
                    cell.letter = "P"
                }
                onExited: cell.letter = "N"
                onCanceled: cell.letter = "N"
                onReleased: {
                    if (cell.letter === "P") {
                        cell.letter = "N"
                        support.action(support.entries[index].name)
                    }
                }
            }
        }
    }
    Image {
        parent: area
        z: 1
        visible: support.icon_visible && iconRow.activeFocus && iconRow.currentItem !== null
        source: visible ? support.labelOf(iconRow.currentIndex) : ""
        y: iconRow.y - height
        x: iconRow.currentItem === null ? 0
           : iconRow.currentIndex === 0 ? iconRow.x + iconRow.currentItem.x
           : iconRow.x + iconRow.currentItem.x + (iconRow.currentItem.width - width) / 2
    }

    Image {
        id: endIcon
        objectName: "endIcon"
        parent: area
        z: 1
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 14
        width: 60
        height: 60
        visible: support.endIconOnly && support.icon_visible
        property string letter: "N"
        source: support.endIconOnly ? support.iconBase(0) + letter : ""
        Button_Cursor { id: endCursor; objectName: "endCursor" }
        MouseArea {
            anchors.fill: parent
            onPressed: {
                support.hold(3)
                endCursor.forceActiveFocus()
                endIcon.letter = "P"
            }
            onExited: endIcon.letter = "N"
            onCanceled: endIcon.letter = "N"
            onReleased: {
                if (endIcon.letter === "P") {
                    endIcon.letter = "N"
                    support.action(support.entries[0].name)
                }
            }
        }
    }
    Image {
        objectName: "endLabel"
        parent: area
        z: 1
        visible: endIcon.visible && endCursor.activeFocus
        source: visible ? support.labelOf(0) : ""
        y: endIcon.y - 9 - height
        x: endIcon.x - 9
    }

    Image {
        id: switchIcon
        objectName: "switchIcon"
        parent: area
        z: 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        width: 60
        height: 60
        visible: support.switchVisible
        source: support.images + (support.showMenuPicture ? "V9M_OSD_SHOW_MENU_" : "V9M_OSD_HIDE_MENU_")
                + (support.switchPressed ? "P.png" : "N.png")
        Button_Cursor { id: switchCursor; objectName: "switchCursor" }
        MouseArea {
            anchors.fill: parent
            onPressed: {
                support.hold(3)
                support.toSwitch()
                support.switchPressed = true
            }
            onExited: support.switchPressed = false
            onCanceled: support.switchPressed = false
            onReleased: {
                support.switchPressed = false
                support.toggleMenu()
            }
        }
    }
    Image {
        parent: area
        z: 1
        visible: support.switchVisible && switchCursor.activeFocus
        source: visible ? (support.showMenuPicture ? "image://image_provider/:/SHOW_MENU_STR.png"
                                                   : "image://image_provider/:/HIDE_MENU_STR.png") : ""
        y: switchIcon.y - 9 - height
        x: switchIcon.x + switchIcon.width + 9 - width
    }
}
