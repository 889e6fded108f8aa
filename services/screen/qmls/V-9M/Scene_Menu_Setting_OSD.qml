// On-screen menu over the camera picture: the support-function row, the hide-menu icon and the settings icon.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0

FocusScope {
    id: menu
    width: 800
    height: 480
    focus: true

    readonly property bool icon_visible: ScreenMsgProc.current_menu_state === 1 && ScreenMsgProc.current_menu_state2 === 1
    readonly property int width_base: 60
    readonly property int height_base: 60
    readonly property string images: "image://image_provider/:/qmls/images/"
    property Item lastFocus: hideCursor
    property string hidePicture: images + "V9M_OSD_HIDE_MENU_N.png"
    property string settingPicture: images + "V9M_OSD_SETTING_N.png"

    function focusHideMenu() {
        supportRow.currentIndex = supportModel.count - 1
        hideCursor.forceActiveFocus()
    }
    function start(name) {
        if (name === "hightlight") {
            ScreenMsgProc.state_set_highlight = "ON"
            root.pushScene(componentSupportHighlight)
        } else if (name === "mask") {
            ScreenMsgProc.state_set_mask = "ON"
            root.pushScene(componentSettingCameraMask)
        } else if (name === "microscope") {
            ScreenMsgProc.state_set_microscope = "ON"
            root.pushScene(componentSupportMicroscope)
        } else if (name === "compare") {
            root.pushScene(componentInputSelectMediaComparison)
        }
    }
    function openSettings() {
        ScreenMsgProc.state_scene = "state_setting"
        root.pushScene(componentSetting)
    }

    Component.onCompleted: focusHideMenu()
    Stack.onStatusChanged: lastFocus.forceActiveFocus()
    onIcon_visibleChanged: if (stackView.currentItem === menu) focusHideMenu()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            ScreenMsgProc.updateMenuStateOnlyNotify()
            return
        }
        if (settingCursor.activeFocus) {
            if (event.key === Qt.Key_Down)
                hideCursor.forceActiveFocus()
            else if (event.key === Qt.Key_Enter && icon_visible)
                openSettings()
            return
        }
        if (!icon_visible)
            return
        if (supportRow.activeFocus) {
            if (event.key === Qt.Key_Left && supportRow.currentIndex > 0)
                supportRow.currentIndex--
            else if (event.key === Qt.Key_Right && supportRow.currentIndex < supportModel.count - 1)
                supportRow.currentIndex++
            else if (event.key === Qt.Key_Right)
                hideCursor.forceActiveFocus()
            else if (event.key === Qt.Key_Enter)
                start(supportModel.get(supportRow.currentIndex).name)
        } else if (hideCursor.activeFocus) {
            if (event.key === Qt.Key_Left)
                supportRow.forceActiveFocus()
            else if (event.key === Qt.Key_Up)
                settingCursor.forceActiveFocus()
            else if (event.key === Qt.Key_Enter)
                ScreenMsgProc.updateMenuStateOnlyNotify()
        }
    }

    ListModel {
        id: supportModel
        ListElement { name: "hightlight"; prefix: "V9M_OSD_HIGHLIGHT_"; label: "HIGHLIGHT_STR.png" }
        ListElement { name: "mask"; prefix: "V9M_OSD_MASK_ICON_"; label: "MASK_ICON_STR.png" }
        ListElement { name: "microscope"; prefix: "V9M_OSD_MICROSCOPE_"; label: "MICROSCOPE_STR.png" }
        ListElement { name: "compare"; prefix: "V9M_OSD_COMPAREPICTURE_"; label: "COMPAREPICTURE_STR.png" }
    }

    ListView {
        id: supportRow
        objectName: "supportRow"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.bottomMargin: 14
        width: 650
        height: 70
        orientation: ListView.Horizontal
        spacing: 10
        interactive: false
        visible: menu.icon_visible
        model: supportModel
        onActiveFocusChanged: if (activeFocus) menu.lastFocus = supportRow
        delegate: Item {
            id: cell
            width: 70
            height: 70
            property string letter: "N"
            Image {
                anchors.centerIn: parent
                width: menu.width_base
                height: menu.height_base
                source: menu.images + prefix + cell.letter + ".png"
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: 5
                border.width: 3
                border.color: cell.ListView.isCurrentItem && supportRow.activeFocus ? "#ddf400" : "transparent"
            }
            MouseArea {
                anchors.fill: parent
                onPressed: {
                    supportRow.forceActiveFocus()
                    supportRow.currentIndex = index
                    cell.letter = "P"
                }
                onExited: cell.letter = "N"
                onCanceled: cell.letter = "N"
                onReleased: {
                    if (cell.letter === "P") {
                        cell.letter = "N"
                        menu.start(name)
                    }
                }
            }
        }
    }
    // The label of the current support icon, above it.
    Image {
        id: supportLabel
        visible: menu.icon_visible && supportRow.activeFocus && supportRow.currentItem !== null
        source: visible ? "image://image_provider/:/" + supportModel.get(supportRow.currentIndex).label : ""
        y: supportRow.y - height
        x: supportRow.currentItem === null ? 0
           : supportRow.currentIndex === 0 ? supportRow.x + supportRow.currentItem.x
           : supportRow.x + supportRow.currentItem.x + (supportRow.currentItem.width - width) / 2
    }

    Image {
        id: hideIcon
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        width: menu.width_base
        height: menu.height_base
        visible: menu.icon_visible
        source: menu.hidePicture
        Button_Cursor {
            id: hideCursor
            objectName: "hideCursor"
            onActiveFocusChanged: if (activeFocus) menu.lastFocus = hideCursor
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { hideCursor.forceActiveFocus(); menu.hidePicture = menu.images + "V9M_OSD_HIDE_MENU_P.png" }
            onExited: menu.hidePicture = menu.images + "V9M_OSD_HIDE_MENU_N.png"
            onCanceled: menu.hidePicture = menu.images + "V9M_OSD_HIDE_MENU_N.png"
            onReleased: if (menu.hidePicture === menu.images + "V9M_OSD_HIDE_MENU_P.png") ScreenMsgProc.updateMenuStateOnlyNotify()
        }
    }
    Image {
        visible: menu.icon_visible && hideCursor.activeFocus
        source: visible ? "image://image_provider/:/HIDE_MENU_STR.png" : ""
        y: hideIcon.y - 9 - height
        x: hideIcon.x + hideIcon.width + 9 - width
    }

    Image {
        id: settingIcon
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        width: menu.width_base
        height: menu.height_base
        visible: menu.icon_visible
        source: menu.settingPicture
        Button_Cursor {
            id: settingCursor
            objectName: "settingCursor"
            onActiveFocusChanged: if (activeFocus) menu.lastFocus = settingCursor
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { settingCursor.forceActiveFocus(); menu.settingPicture = menu.images + "V9M_OSD_SETTING_P.png" }
            onExited: menu.settingPicture = menu.images + "V9M_OSD_SETTING_N.png"
            onCanceled: menu.settingPicture = menu.images + "V9M_OSD_SETTING_N.png"
            onReleased: if (menu.settingPicture === menu.images + "V9M_OSD_SETTING_P.png") menu.openSettings()
        }
    }
    Image {
        visible: menu.icon_visible && settingCursor.activeFocus
        source: visible ? "image://image_provider/:/SETTING_STR.png" : ""
        x: settingIcon.x - 9 - width
        y: settingIcon.y - 9
    }
}
