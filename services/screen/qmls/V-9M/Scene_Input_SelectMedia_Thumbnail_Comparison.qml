// Thumbnails for the comparison: the camera tile first on every page, two to four marked tiles and the start icon.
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
    property int initial: -1
    property var compare_files: []
    property int compare_action_visible: 0
    readonly property bool listEmpty: pages.fileCount === 0
    readonly property bool startShown: compare_action_visible >= 2

    function startDelayed(name) {
        executionName = name
        screenTransitionTimerFlag = true
        transitionTimer.restart()
    }
    function entryOf(index) {
        var url = pages.tiles.get(index).source_url
        return url === pages.cameraUrl ? "camera" : url
    }
    // Every tile's number from its place in compare_files.
    function renumber() {
        for (var i = 0; i < pages.tiles.count; ++i) {
            var at = compare_files.indexOf(entryOf(i))
            pages.tiles.setProperty(i, "flag_count", at < 0 ? initial : at + 1)
        }
        compare_action_visible = compare_files.length
    }
    function tileAction(index) {
        ScreenMsgProc.hidePenCursor = 8
        if (index < 0 || index >= pages.tiles.count)
            return
        var entry = entryOf(index)
        var files = compare_files.slice()
        var at = files.indexOf(entry)
        if (at >= 0)
            files.splice(at, 1)
        else if (pages.tiles.get(index).alert_icon === 0 && files.length < 4)
            files.push(entry)
        else
            return
        compare_files = files
        renumber()
    }
    function start() {
        ScreenMsgProc.hidePenCursor = 16
        var files = compare_files.slice()
        if (files.length === 2 || files.length === 3)
            while (files.length < 4)
                files.push("no path")
        if (compare_files.length >= 2 && compare_files.length <= 4) {
            ScreenMsgProc.setCompareFiles(files)
            startDelayed("compare_menu")
        } else {
            console.log("compare_faild")
        }
    }
    function back() {
        ScreenMsgProc.state_set_comparepicture = "COMPARE SELECT MEDIA"
        ScreenMsgProc.hidePenCursor = 16
        stackView.pop()
    }
    function moveTo(cursor) {
        ScreenMsgProc.hidePenCursor = 3
        cursor.forceActiveFocus()
    }

    Component.onCompleted: {
        ScreenMsgProc.hidePenCursor = 96
        pages.grid.forceActiveFocus()
    }
    Stack.onStatusChanged: {
        if (Stack.status !== Stack.Active)
            return
        if (listEmpty)
            backCursor.forceActiveFocus()
        else
            pages.grid.forceActiveFocus()
        compare_files = []
        renumber()
        startDelayed("compare_thumbnail")
    }
    Timer {
        id: transitionTimer
        interval: scene.intervalTime
        onTriggered: {
            scene.screenTransitionTimerFlag = false
            if (scene.executionName === "compare_menu")
                stackView.push(componentInputSelectMediaComparisonMenu)
            else if (scene.executionName === "compare_thumbnail")
                ScreenMsgProc.state_set_comparepicture = "COMPARE THUMBNAIL"
        }
    }

    Image { anchors.fill: parent; source: "image://image_provider/:/bg_Compare.png" }
    Thumbnail_Pages {
        id: pages
        perPage: 35
        cameraTile: true
        textColor: "white"
        onTileAction: scene.tileAction(index)
        onPageBuilt: scene.renumber()
        onFocusMoving: ScreenMsgProc.hidePenCursor = 3
        onPageCurrentChanged: ScreenMsgProc.hidePenCursor = 80
        onLastPictureLoaded: ScreenMsgProc.hidePenCursor = 8
        onRightEdge: scene.moveTo(scene.startShown ? startCursor : backCursor)
        onNextUp: scene.moveTo(backCursor)
        onNextDown: if (scene.startShown) scene.moveTo(startCursor)
    }
    Button_Back {
        id: backButton
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: componentInputSelectMediaThumbnailComparison
        onCompare_thumbnail_back_released: scene.back()
        Backbtn_cursor {
            id: backCursor
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left)
                    scene.moveTo(pages.grid)
                else if (event.key === Qt.Key_Down && pages.morePages)
                    scene.moveTo(pages.nextCursor)
                else if (event.key === Qt.Key_Down && scene.startShown)
                    scene.moveTo(startCursor)
                else if (event.key === Qt.Key_Enter)
                    scene.back()
            }
        }
    }
    Item {
        id: startButton
        x: 713; y: 385; width: 90; height: 90
        visible: scene.startShown
        property string letter: "N"
        Image {
            anchors.centerIn: parent
            width: 60; height: 60
            source: "image://image_provider/:/Compare_enter_" + startButton.letter + ".png"
        }
        Button_Cursor {
            id: startCursor
            anchors.margins: 0
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left && !scene.listEmpty)
                    scene.moveTo(pages.grid)
                else if (event.key === Qt.Key_Up)
                    scene.moveTo(pages.morePages ? pages.nextCursor : backCursor)
                else if (event.key === Qt.Key_Enter)
                    scene.start()
            }
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { startButton.letter = "P"; startCursor.forceActiveFocus() }
            onExited: startButton.letter = "N"
            onReleased: { if (startButton.letter === "P") scene.start(); startButton.letter = "N" }
        }
    }
}
