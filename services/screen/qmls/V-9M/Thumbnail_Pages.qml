// Thumbnail pages of one medium: the 6 x 6 grid, its page buttons and number, the check of each page before its pictures load.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0

Item {
    id: pages
    anchors.fill: parent

    property int row: 6
    property int column: 6
    property int listvalue: 36
    property int perPage: 36                // the comparison keeps a tile for the camera
    property bool cameraTile: false
    property color textColor: "black"
    property string checkPrefix: "image://image_provider_thumbnail/"
    property int pageCurrent: 1
    readonly property int fileCount: ScreenMsgProc.list_filepath.length
    readonly property int pageMax: Math.floor(fileCount / perPage) + (fileCount % perPage > 0 ? 1 : 0)
    readonly property bool morePages: fileCount > perPage
    readonly property bool questionsUp: msg_05.visible || msg_06.visible
    property var src_list: []
    property bool loaded: false             // the model's sigLoder: the page's pictures may be made
    property int gridview_cellwidth: 100
    property int gridview_cellheigth: 75
    property int image_cellwidth: 94
    property int image_cellheigth: 69
    readonly property string cameraUrl: "image://image_provider/:/camera"
    readonly property string images: "image://image_provider/:/qmls/images/"

    property alias tiles: tileModel
    property alias grid: gridView
    property alias previousCursor: previousFrame
    property alias nextCursor: nextFrame

    signal tileAction(int index)
    signal pageBuilt()
    signal rightEdge()                      // Right at the grid's right edge with one page
    signal nextUp()
    signal nextDown()
    signal focusMoving()                    // before every move of the key focus
    signal lastPictureLoaded()

    // The list index of a tile of this page.
    function fileIndex(index) { return (pageCurrent - 1) * perPage + index - (cameraTile ? 1 : 0) }
    function tileOf(url) {
        for (var i = 0; i < tileModel.count; ++i)
            if (tileModel.get(i).source_url === url)
                return i
        return -1
    }
    function listSize() {
        loaded = false
        tileModel.clear()
        var urls = []
        if (cameraTile) {
            tileModel.append({ "source_url": cameraUrl, "alert_icon": 0, "delete_icon": false, "flag_count": -1 })
            urls.push(cameraUrl)
        }
        var files = ScreenMsgProc.list_filepath
        var first = (pageCurrent - 1) * perPage
        var last = Math.min(pageCurrent * perPage, files.length)
        for (var i = first; i < last; ++i) {
            tileModel.append({ "source_url": files[i], "alert_icon": -1, "delete_icon": false, "flag_count": -1 })
            urls.push(files[i])
        }
        src_list = urls
        if (gridView.currentIndex >= tileModel.count)
            gridView.currentIndex = Math.max(tileModel.count - 1, 0)
        pageBuilt()
        ScreenMsgProc.dcf_alert_analyze_start(src_list)
    }
    function goPage(page) {
        if (page === pageCurrent)
            listSize()
        else
            pageCurrent = page
    }
    function previousPage() {
        if (!questionsUp && pageMax > 1)
            goPage(pageCurrent === 1 ? pageMax : pageCurrent - 1)
    }
    function nextPage() {
        if (!questionsUp && pageMax > 1)
            goPage(pageCurrent >= pageMax ? 1 : pageCurrent + 1)
    }
    // The page that holds the list entry, shown.
    function showEntry(url) {
        var index = ScreenMsgProc.list_filepath.indexOf(url)
        if (index >= 0)
            goPage(Math.floor(index / perPage) + 1)
    }
    function focusEntry(url) {
        var tile = tileOf(url)
        if (tile >= 0)
            gridView.currentIndex = tile
        gridView.forceActiveFocus()
    }
    function moveFocus(target) {
        focusMoving()
        target.forceActiveFocus()
    }

    onPageMaxChanged: goPage(1)
    onPageCurrentChanged: listSize()
    Component.onCompleted: listSize()

    Connections {
        target: ScreenMsgProc
        function onGetFilePath_update() { pages.listSize() }
        function onSigLoder() { pages.loaded = true }
        function onSigAlertCheckEnd(filepath, iRet) {
            for (var i = 0; i < tileModel.count; ++i) {
                var url = tileModel.get(i).source_url
                if (url !== pages.checkPrefix + filepath && !(pages.cameraTile && url === "image://image_provider/" + filepath))
                    continue
                tileModel.setProperty(i, "alert_icon", iRet)
                if (i === tileModel.count - 1)
                    ScreenMsgProc.loder_signal()
            }
        }
    }

    ListModel { id: tileModel }

    GridView {
        id: gridView
        objectName: "thumbnailGrid"
        x: 101
        y: 9
        width: 600
        height: 450
        cellWidth: pages.gridview_cellwidth
        cellHeight: pages.gridview_cellheigth
        interactive: false
        model: tileModel
        highlightFollowsCurrentItem: false
        Keys.onPressed: {
            event.accepted = true
            var i = currentIndex
            var left = i % pages.column === 0
            var right = i % pages.column === pages.column - 1 || i === count - 1
            if (event.key === Qt.Key_Left) {
                if (!left) { pages.focusMoving(); currentIndex = i - 1 }
                else if (pages.morePages) pages.moveFocus(previousFrame)
            } else if (event.key === Qt.Key_Right) {
                if (!right) { pages.focusMoving(); currentIndex = i + 1 }
                else if (pages.morePages) pages.moveFocus(nextFrame)
                else pages.rightEdge()
            } else if (event.key === Qt.Key_Up) {
                if (i - pages.column >= 0) { pages.focusMoving(); currentIndex = i - pages.column }
            } else if (event.key === Qt.Key_Down) {
                if (i + pages.column < count) { pages.focusMoving(); currentIndex = i + pages.column }
            } else if (event.key === Qt.Key_Enter) {
                pages.tileAction(i)
            } else {
                event.accepted = false
            }
        }
        delegate: Item {
            readonly property string url: source_url !== undefined ? source_url : ""
            width: pages.gridview_cellwidth
            height: pages.gridview_cellheigth
            Text {
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                text: "No\nThumbnail"
                font.pixelSize: 10
                font.bold: true
                color: pages.textColor
                visible: alert_icon !== 1
            }
            Loader {
                anchors.centerIn: parent
                active: pages.loaded
                sourceComponent: Image {
                    width: pages.image_cellwidth
                    height: pages.image_cellheigth
                    cache: false
                    source: parent ? parent.parent.url : ""
                    onStatusChanged: if (status === Image.Ready && index === tileModel.count - 1) pages.lastPictureLoaded()
                }
            }
            Image {
                anchors.centerIn: parent
                width: 50
                height: 50
                source: pages.images + "KDOSD_R0_Status_Alert.png"
                visible: alert_icon === 1
            }
            Image {
                anchors.centerIn: parent
                width: pages.image_cellwidth
                height: pages.image_cellheigth
                source: "image://image_provider/:/Delete_select.png"
                visible: delete_icon
            }
            Image {
                anchors.centerIn: parent
                width: pages.image_cellwidth
                height: pages.image_cellheigth
                source: flag_count > 0 ? "image://image_provider/:/Compare_select" + flag_count + ".png" : ""
                visible: flag_count > 0
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 3
                border.color: "#ddf400"
                visible: gridView.activeFocus && index === gridView.currentIndex
            }
            MouseArea {
                anchors.fill: parent
                onPressed: { gridView.currentIndex = index; gridView.forceActiveFocus() }
                onClicked: pages.tileAction(index)
            }
        }
    }

    // Page buttons: shown while the list holds more than one page.
    Item {
        id: previousButton
        x: 14; y: 190; width: 80; height: 100
        visible: pages.morePages
        property string letter: "N"
        Image { anchors.centerIn: parent; width: 60; height: 80; source: pages.images + "KDOSD_R0_Thumbnail_R_" + previousButton.letter + ".png" }
        Button_Cursor { id: previousFrame; anchors.margins: 0
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Right) pages.moveFocus(gridView)
                else if (event.key === Qt.Key_Enter) pages.previousPage()
            }
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { previousButton.letter = "P"; previousFrame.forceActiveFocus() }
            onExited: previousButton.letter = "N"
            onReleased: { if (previousButton.letter === "P") pages.previousPage(); previousButton.letter = "N" }
        }
    }
    Item {
        id: nextButton
        x: 718; y: 190; width: 80; height: 100
        visible: pages.morePages
        property string letter: "N"
        Image { anchors.centerIn: parent; width: 60; height: 80; source: pages.images + "KDOSD_R0_Thumbnail_F_" + nextButton.letter + ".png" }
        Button_Cursor { id: nextFrame; anchors.margins: 0
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left) pages.moveFocus(gridView)
                else if (event.key === Qt.Key_Up) pages.nextUp()
                else if (event.key === Qt.Key_Down) pages.nextDown()
                else if (event.key === Qt.Key_Enter) pages.nextPage()
            }
        }
        MouseArea {
            anchors.fill: parent
            onPressed: { nextButton.letter = "P"; nextFrame.forceActiveFocus() }
            onExited: nextButton.letter = "N"
            onReleased: { if (nextButton.letter === "P") pages.nextPage(); nextButton.letter = "N" }
        }
    }
    Text {
        objectName: "pageNumber"
        x: 0; y: 450; width: 95
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: 30
        text: pages.pageCurrent
    }
}
