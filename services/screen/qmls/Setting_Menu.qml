// Frame of the setting menus: background, title, back button and a paged column of rows that open the setting screens.
import QtQuick 2.4
import QtQuick.Controls 1.3
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m

FocusScope {
    id: menu
    width: 800
    height: 480
    focus: true

    property url background: "images/KDOSD_R0_Background2.png"
    property string title: ""
    // Top menu rows (Button_Setting1, the column centred in the list area) or setting rows (Button_Setting2).
    property bool topMenu: false
    // Rows: { name, picture (base after "image://image_provider/"), opens (a component of the main window),
    // page, value (a function giving the value word; none: no caption) }. The delegates read their row
    // from this table by index: the repeater's own copy of a row would carry no functions.
    property var rows: []
    property int listX: topMenu ? 30 + (750 - 400) / 2 : 30
    property int listY: topMenu ? 94 + (370 - (rows.length * 74 - 24)) / 2 : 94
    // The row the keys lead to from a row; the default walks the list and wraps.
    property var downOf: function (i) { return (i + 1) % rows.length }
    property var upOf: function (i) { return (i + rows.length - 1) % rows.length }
    property int firstRow: 0
    property Component backComponent: componentSetting

    property int current: firstRow
    readonly property int page: rows.length > 0 ? rows[current].page : 1
    property bool onBack: false

    function focusList() {
        onBack = false
        var cell = rowRepeater.itemAt(current)
        if (cell)
            cell.cursor.forceActiveFocus()
    }
    function moveTo(i) {
        current = i
        focusList()
    }
    function open(i) {
        var cell = rowRepeater.itemAt(i)
        if (!cell || !cell.button)
            return
        var name = rows[i].name
        if ((name === "sys_SDFormat" || name === "sys_USBFormat") && cell.button.disabled)
            return
        if (topMenu)
            stackView.push(cell.button.component)
        else
            cell.button.open()
    }

    Component.onCompleted: focusList()
    Stack.onStatusChanged: if (Stack.status === Stack.Active) focusList()

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.leaveSettings()
        } else if (onBack) {
            if (event.key === Qt.Key_Left)
                focusList()
            else if (event.key === Qt.Key_Enter)
                stackView.pop()
        } else if (event.key === Qt.Key_Right) {
            onBack = true
            backCursor.forceActiveFocus()
        } else if (event.key === Qt.Key_Down) {
            moveTo(downOf(current))
        } else if (event.key === Qt.Key_Up) {
            moveTo(upOf(current))
        } else if (event.key === Qt.Key_Enter) {
            open(current)
        }
    }

    Image { anchors.fill: parent; source: menu.background }
    Image { x: 0; y: 0; width: 800; height: 60; source: menu.title }

    Column {
        id: list
        x: menu.listX
        y: menu.listY
        spacing: 24
        Repeater {
            id: rowRepeater
            model: menu.rows.length
            delegate: Item {
                id: cell
                readonly property var row: menu.rows[index]
                readonly property alias cursor: cursor
                readonly property Item button: loader.item
                width: menu.topMenu ? 400 : 680
                height: 50
                visible: row.page === menu.page
                Loader {
                    id: loader
                    Component.onCompleted: {
                        var first = { "filePath": "image://image_provider/" + cell.row.picture,
                                      "component": root[cell.row.opens] }
                        if (!menu.topMenu)
                            first.state = cell.row.value ? cell.row.value() : ""
                        setSource(menu.topMenu ? "Button_Setting1.qml" : "Button_Setting2.qml", first)
                    }
                    onLoaded: {
                        if (!menu.topMenu)
                            item.state = Qt.binding(function () { return cell.row.value ? cell.row.value() : "" })
                        item.button_pressed.connect(function () { menu.moveTo(index) })
                    }
                }
                V9m.Button_Cursor { id: cursor; objectName: cell.row.name }
            }
        }
    }

    Button_Back {
        id: back
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: menu.backComponent
        onButton_pressed: { menu.onBack = true; backCursor.forceActiveFocus() }
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }
}
