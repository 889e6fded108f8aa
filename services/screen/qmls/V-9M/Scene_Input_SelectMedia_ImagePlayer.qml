// Still picture player: controls over the picture the hub plays, previous and next, swipes, delete, highlight and mask.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import ".."

FocusScope {
    id: player
    width: 800
    height: 480
    focus: true

    readonly property string filename: {
        var path = ScreenMsgProc.filepath_play
        if (path === "")
            return ""
        path = path.replace(path.indexOf("/sd/") >= 0 ? "image://image_provider_thumbnail//run/sd/DCIM/"
                                                       : "image://image_provider_thumbnail//run/usb/DCIM/", "")
        var extensions = [".JPG", ".jpg", ".JPEG", ".jpeg"]
        for (var i = 0; i < extensions.length; ++i)
            path = path.replace(extensions[i], "")
        return path
    }
    readonly property bool displayControl: ScreenMsgProc.current_menu_state === 1
    property bool isTimerRun: true
    property bool alert_image_visible: false
    property int xPress: 0
    readonly property bool questionsUp: msg_05.visible || msg_06.visible
    readonly property string images: "image://image_provider/:/qmls/images/"

    signal thumbnailPageUpdate()
    signal thumbnailFilepathUpdate()

    function step(by) {
        if (isTimerRun)
            return
        isTimerRun = true
        var files = ScreenMsgProc.list_filepath
        if (files.length === 0)
            return
        root.indexThumbnail = (root.indexThumbnail + by + files.length) % files.length
        ScreenMsgProc.filepath_play = files[root.indexThumbnail]
        thumbnailPageUpdate()
    }
    function rewind_action() { step(-1) }
    function fast_forward_action() { step(1) }
    function deleteFile() {
        if (questionsUp)
            return
        var marked = ScreenMsgProc.list_delete.slice()
        marked.push(ScreenMsgProc.filepath_play)
        ScreenMsgProc.list_delete = marked
        root.clearMessage()
        msg_05.visible = true
    }
    function back() {
        thumbnailFilepathUpdate()
        stackView.pop()
    }
    function runSupport(name) {
        if (name === "hightlight") {
            ScreenMsgProc.state_set_highlight = "ON"
            root.pushScene(componentSupportHighlight)
        } else if (name === "mask") {
            ScreenMsgProc.state_set_mask = "ON"
            root.pushScene(componentSettingCameraMask)
        }
    }

    onIsTimerRunChanged: if (isTimerRun) guard.restart()
    Timer { id: guard; interval: 1000; running: true; onTriggered: player.isTimerRun = false }

    Component.onCompleted: {
        ScreenMsgProc.thumbnail_alert_get(ScreenMsgProc.filepath_play)
        supportList.currentIndex = supportModel.count - 1
        ScreenMsgProc.forceUpdateMenuStateOnlyNotify(true)
        backCursor.forceActiveFocus()
    }
    Stack.onStatusChanged: if (!activeFocus && !backCursor.activeFocus) player.forceActiveFocus()
    Connections {
        target: ScreenMsgProc
        function onSigFilePathPlayAlert(filepath, iRet) { player.alert_image_visible = iRet === 1 }
        function onSigChangedThumbailFromSystem() { player.back() }
    }

    Keys.onPressed: {
        event.accepted = true
        var k = event.key
        if (k === Qt.Key_Menu) {
            ScreenMsgProc.updateMenuStateOnlyNotify()
            return
        }
        if (!displayControl)
            return
        if (backCursor.activeFocus) {
            if (k === Qt.Key_Down) nextCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) back()
        } else if (trashCursor.activeFocus) {
            if (k === Qt.Key_Up) nextCursor.forceActiveFocus()
            else if (k === Qt.Key_Down) hideCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) deleteFile()
        } else if (hideCursor.activeFocus) {
            if (k === Qt.Key_Left) supportList.forceActiveFocus()
            else if (k === Qt.Key_Up) trashCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) ScreenMsgProc.updateMenuStateOnlyNotify()
        } else if (previousCursor.activeFocus) {
            if (k === Qt.Key_Right) nextCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) rewind_action()
        } else if (nextCursor.activeFocus) {
            if (k === Qt.Key_Left) previousCursor.forceActiveFocus()
            else if (k === Qt.Key_Up) backCursor.forceActiveFocus()
            else if (k === Qt.Key_Down) trashCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) fast_forward_action()
        } else if (supportList.activeFocus) {
            if (k === Qt.Key_Left && supportList.currentIndex > 0) supportList.currentIndex--
            else if (k === Qt.Key_Right && supportList.currentIndex < supportModel.count - 1) supportList.currentIndex++
            else if (k === Qt.Key_Right) hideCursor.forceActiveFocus()
            else if (k === Qt.Key_Enter) runSupport(supportModel.get(supportList.currentIndex).name)
        }
    }

    // Swipes and taps on the background.
    MouseArea {
        anchors.fill: parent
        onPressed: player.xPress = mouse.x
        onReleased: {
            var moved = mouse.x - player.xPress
            if (moved > root.swipeDistance)
                player.rewind_action()
            else if (moved < -root.swipeDistance)
                player.fast_forward_action()
            else
                ScreenMsgProc.updateMenuStateOnlyNotify()
        }
    }

    Item {
        anchors.fill: parent
        visible: player.displayControl
        Image { anchors.fill: parent; source: player.images + "KDOSD_R0_Memory_single_bg.png" }
        Button_Back {
            id: backButton
            filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
            component: componentInputSelectMediaImagePlayer
            onButton_pressed: player.thumbnailFilepathUpdate()
            Backbtn_cursor { id: backCursor }
            Image { anchors.right: parent.left; anchors.verticalCenter: parent.verticalCenter; source: "image://image_provider/:/BACK_MENU_STR"; visible: backCursor.activeFocus }
        }
        Player_Button {
            id: trash
            x: 719; y: 285
            picture: player.images + "KDOSD_R0_Memory_del_"
            guide: "image://image_provider/:/DEL_STR"; guideSide: "left"
            blocked: player.questionsUp
            onAction: player.deleteFile()
            Backbtn_cursor { id: trashCursor }
        }
        Player_Button {
            id: hide
            x: 719; y: 385
            picture: "image://image_provider/:/Memory_V_MENUoff_"
            guide: "image://image_provider/:/HIDE_MENU_STR.png"; guideSide: "aboveRight"
            onAction: ScreenMsgProc.updateMenuStateOnlyNotify()
            Backbtn_cursor { id: hideCursor }
        }
        Player_Button {
            id: previous
            x: 14; y: 190; width: 80; pictureWidth: 60; pictureHeight: 80
            picture: player.images + "KDOSD_R0_Thumbnail_R_"
            guide: "image://image_provider/:/PREVIOUS_STR"; guideSide: "right"
            blocked: player.questionsUp
            onAction: player.rewind_action()
            Backbtn_cursor { id: previousCursor }
        }
        Player_Button {
            id: next
            x: 718; y: 190; width: 80; pictureWidth: 60; pictureHeight: 80
            picture: player.images + "KDOSD_R0_Thumbnail_F_"
            guide: "image://image_provider/:/NEXT_STR"; guideSide: "left"
            blocked: player.questionsUp
            onAction: player.fast_forward_action()
            Backbtn_cursor { id: nextCursor }
        }
        Text {
            x: 40; y: 330; width: 380
            color: "white"
            font.pixelSize: 30
            elide: Text.ElideRight
            maximumLineCount: 1
            text: player.filename
        }
        ListView {
            id: supportList
            x: 14
            y: parent.height - 14 - height
            width: 650
            height: 70
            orientation: ListView.Horizontal
            spacing: 10
            interactive: false
            highlightFollowsCurrentItem: false
            model: ListModel {
                id: supportModel
                ListElement { name: "hightlight"; icon: "image://image_provider/:/qmls/images/V9M_OSD_HIGHLIGHT_"; tag: "image://image_provider/:/HIGHLIGHT_STR.png" }
                ListElement { name: "mask"; icon: "image://image_provider/:/qmls/images/V9M_OSD_MASK_ICON_"; tag: "image://image_provider/:/MASK_ICON_STR.png" }
            }
            delegate: Item {
                width: 70
                height: 70
                property string letter: "N"
                Image { anchors.centerIn: parent; width: 60; height: 60; source: icon + parent.letter + ".png" }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    radius: 5
                    border.width: 3
                    border.color: "#ddf400"
                    visible: supportList.activeFocus && index === supportList.currentIndex
                }
                Image {
                    anchors.bottom: parent.top
                    x: index === 0 ? 0 : (parent.width - width) / 2
                    source: tag
                    visible: supportList.activeFocus && index === supportList.currentIndex
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: { parent.letter = "P"; supportList.currentIndex = index; supportList.forceActiveFocus() }
                    onExited: parent.letter = "N"
                    onReleased: { parent.letter = "N"; player.runSupport(name) }
                }
            }
        }
    }
    Image {
        anchors.centerIn: parent
        width: 801
        fillMode: Image.PreserveAspectFit
        source: "image://image_provider/:/Message28.png"
        visible: player.alert_image_visible
    }
    // The input guard swallows every touch for a second after a change.
    MouseArea { anchors.fill: parent; enabled: player.isTimerRun; visible: enabled }
}
