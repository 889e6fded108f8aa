// Thumbnails for playback: a tile opens the still or movie player; the delete mode marks tiles for deletion.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import ".."

FocusScope {
    id: scene
    width: 800
    height: 480
    focus: true

    property int intervalTime: 500
    property bool screenTransitionTimerFlag: false
    property string executionName: ""
    property bool deleteMode: false
    property int delete_flag_count: 0
    readonly property bool listEmpty: pages.fileCount === 0
    readonly property bool actionShown: !deleteMode || delete_flag_count > 0
    readonly property string images: "image://image_provider/:/qmls/images/"

    function startDelayed(name) {
        executionName = name
        screenTransitionTimerFlag = true
        transitionTimer.restart()
    }
    function openPlayer() {
        var video = ScreenMsgProc.type_req_file === "SDvideo"
        var player = stackView.push(video ? componentInputSelectMediaSDVideoPlayer : componentInputSelectMediaImagePlayer)
        if (player && player.thumbnailPageUpdate) {
            player.thumbnailPageUpdate.connect(function() { pages.showEntry(ScreenMsgProc.filepath_play) })
            player.thumbnailFilepathUpdate.connect(function() { pages.focusEntry(ScreenMsgProc.filepath_play) })
        }
    }
    function clearMarks() {
        for (var i = 0; i < pages.tiles.count; ++i)
            pages.tiles.setProperty(i, "delete_icon", false)
        delete_flag_count = 0
    }
    function tileAction(index) {
        if (pages.questionsUp || index < 0 || index >= pages.tiles.count)
            return
        var url = pages.tiles.get(index).source_url
        root.indexThumbnail = pages.fileIndex(index)
        if (!deleteMode) {
            ScreenMsgProc.filepath_play = url
            if (ScreenMsgProc.size_play_file > 0)
                startDelayed("player")
            return
        }
        var marked = ScreenMsgProc.list_delete.slice()
        var at = marked.indexOf(url)
        if (at < 0)
            marked.push(url)
        else
            marked.splice(at, 1)
        ScreenMsgProc.list_delete = marked
        pages.tiles.setProperty(index, "delete_icon", at < 0)
        delete_flag_count = marked.length
    }
    function action() {
        if (pages.questionsUp)
            return
        if (!deleteMode) {
            deleteMode = true
            ScreenMsgProc.list_delete = []
            delete_flag_count = 0
            pages.grid.forceActiveFocus()
        } else if (delete_flag_count > 0) {
            root.clearMessage()
            msg_05.visible = true
            deleteMode = false
            clearMarks()
            pages.goPage(1)
        }
    }
    function back() {
        if (deleteMode) {
            deleteMode = false
            clearMarks()
            ScreenMsgProc.list_delete = []
            return
        }
        root.thumbnailBackPress = true
        ScreenMsgProc.state_input = "play_selection_screen"
        stackView.pop()
    }
    function focusOnTop() {
        if (listEmpty)
            backCursor.forceActiveFocus()
        else
            pages.grid.forceActiveFocus()
    }

    Component.onCompleted: {
        ScreenMsgProc.list_delete = []
        // Movie tiles are reported by the picture provider's path.
        if (ScreenMsgProc.type_req_file === "SDvideo")
            pages.checkPrefix = "image://image_provider/"
    }
    Stack.onStatusChanged: {
        if (Stack.status !== Stack.Active)
            return
        focusOnTop()
        ScreenMsgProc.filepath_play = ""
    }
    Timer {
        id: transitionTimer
        interval: scene.intervalTime
        onTriggered: {
            scene.screenTransitionTimerFlag = false
            if (scene.executionName === "player")
                scene.openPlayer()
        }
    }

    Image {
        anchors.fill: parent
        source: scene.deleteMode ? "image://image_provider/:/bg_Delete.png" : scene.images + "KDOSD_R0_Thumbnail_bg.png"
    }
    Thumbnail_Pages {
        id: pages
        onTileAction: scene.tileAction(index)
        onPageBuilt: {
            if (!scene.deleteMode)
                return
            var marked = ScreenMsgProc.list_delete
            for (var i = 0; i < tiles.count; ++i)
                tiles.setProperty(i, "delete_icon", marked.indexOf(tiles.get(i).source_url) >= 0)
        }
        onRightEdge: {
            if (scene.deleteMode && scene.delete_flag_count > 0)
                actionCursor.forceActiveFocus()
            else
                backCursor.forceActiveFocus()
        }
        onNextUp: backCursor.forceActiveFocus()
        onNextDown: if (scene.actionShown) actionCursor.forceActiveFocus()
    }
    Button_Back {
        id: backButton
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentInputSelectMediaThumbnailImage
        onThumbnail_back_released: scene.back()
        Backbtn_cursor {
            id: backCursor
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left && !scene.listEmpty)
                    pages.grid.forceActiveFocus()
                else if (event.key === Qt.Key_Down && pages.morePages)
                    pages.nextCursor.forceActiveFocus()
                else if (event.key === Qt.Key_Down && !scene.listEmpty && scene.actionShown)
                    actionCursor.forceActiveFocus()
                else if (event.key === Qt.Key_Enter)
                    scene.back()
            }
        }
    }
    Item {
        id: actionButton
        x: 713; y: 385; width: 90; height: 90
        visible: scene.actionShown
        property string letter: "N"
        Image {
            anchors.centerIn: parent
            width: 60; height: 60
            source: scene.deleteMode ? "image://image_provider/:/Compare_enter_" + actionButton.letter + ".png"
                                     : scene.images + "KDOSD_R0_Memory_del_" + actionButton.letter + ".png"
        }
        Button_Cursor {
            id: actionCursor
            anchors.margins: 0
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left && !scene.listEmpty)
                    pages.grid.forceActiveFocus()
                else if (event.key === Qt.Key_Up)
                    (pages.morePages ? pages.nextCursor : backCursor).forceActiveFocus()
                else if (event.key === Qt.Key_Enter)
                    scene.action()
            }
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { actionButton.letter = "P"; actionCursor.forceActiveFocus() }
            onExited: actionButton.letter = "N"
            onReleased: { if (actionButton.letter === "P") scene.action(); actionButton.letter = "N" }
        }
    }
}
