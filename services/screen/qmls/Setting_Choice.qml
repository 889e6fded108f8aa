// Frame of the choice setting screens: the member's buttons on their grid, the key moves, and the back button.
import QtQuick 2.4
import zuvo.ScreenMsgProc 1.0
import "V-9M" as V9m
import "SettingChoices.js" as Choices

FocusScope {
    id: scene
    width: 800
    height: 480
    focus: true

    property string member: ""
    property Component backComponent: componentSettingSystem
    readonly property var desc: Choices.members[member]
    readonly property bool fullWidth: desc.layout === "column"
    property bool isIgnore: false
    property int current: -1   // the focused choice; -1: none (the value has no button)
    property bool onBack: false

    function stored(choice) { return choice.stored !== undefined ? choice.stored : choice.word }
    function setNormal() {
        for (var i = 0; i < buttons.count; ++i)
            buttons.itemAt(i).setNormal()
        isIgnore = false
    }
    function setDisable() {
        for (var i = 0; i < buttons.count; ++i)
            buttons.itemAt(i).setDisable()
        isIgnore = true
    }
    function focusChoice(i) {
        current = i
        onBack = false
        if (i >= 0)
            buttons.itemAt(i).cursor.forceActiveFocus()
    }
    // The choices in the same column (for Up and Down) or row (Left and Right) as the current one.
    function neighbour(dCol, dRow) {
        var here = Choices.place(desc.layout, current)
        var same = []
        for (var i = 0; i < desc.choices.length; ++i) {
            var p = Choices.place(desc.layout, i)
            if (dRow !== 0 ? p.col === here.col : p.row === here.row && p.col === here.col + dCol)
                same.push(i)
        }
        if (dRow === 0)
            return same.length > 0 ? same[0] : -1
        if (same.length < 2)
            return current
        var at = same.indexOf(current)
        return same[(at + dRow + same.length) % same.length]
    }
    function choose(i) {
        var button = buttons.itemAt(i)
        if (member === "Language") {
            ScreenMsgProc.forceUpdateMenuStateOnlyNotify(false)
            stackView.clear()
        }
        button.run()
    }

    Component.onCompleted: {
        var value = ScreenMsgProc[desc.property]
        for (var i = 0; i < desc.choices.length; ++i) {
            if (stored(desc.choices[i]) === value) {
                focusChoice(i)
                return
            }
        }
    }

    Keys.onPressed: {
        event.accepted = true
        if (event.key === Qt.Key_Menu) {
            root.leaveSettings()
        } else if (onBack) {
            if (event.key === Qt.Key_Left && current >= 0)
                focusChoice(current)
            else if (event.key === Qt.Key_Enter)
                stackView.pop()
        } else if (current < 0) {
            return
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            focusChoice(neighbour(0, event.key === Qt.Key_Down ? 1 : -1))
        } else if (event.key === Qt.Key_Left) {
            var left = neighbour(-1, 0)
            if (left >= 0)
                focusChoice(left)
        } else if (event.key === Qt.Key_Right) {
            var right = neighbour(1, 0)
            if (right >= 0) {
                focusChoice(right)
            } else {
                onBack = true
                backCursor.forceActiveFocus()
            }
        } else if (event.key === Qt.Key_Enter) {
            choose(current)
        }
    }

    Image { anchors.fill: parent; visible: !scene.fullWidth; source: visible ? "images/KDOSD_R0_Background3.png" : "" }
    Image { x: 0; y: 0; width: 800; height: 60; source: scene.desc.title }

    FocusScope {
        id: resolution_focus_scope
        anchors.fill: parent
        focus: true
        Repeater {
            id: buttons
            model: scene.desc.choices
            delegate: Button_Setting3 {
                readonly property var place: Choices.place(scene.desc.layout, index)
                readonly property alias cursor: cursor
                x: place.x
                y: place.y
                width: scene.fullWidth ? 800 : 330
                visible: !modelData.uhd || ScreenMsgProc.is_uhd
                filePath: "image://image_provider/" + modelData.picture
                strCmd: scene.desc.cmd
                strParam: modelData.word
                stateButton: ScreenMsgProc[scene.desc.property] === scene.stored(modelData) ? "S" : "N"
                onButton_pressed: scene.focusChoice(index)
                V9m.Button_Cursor { id: cursor; objectName: "choice_" + modelData.word }
            }
        }
    }

    Button_Back {
        filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
        component: scene.backComponent
        onButton_pressed: { scene.onBack = true; backCursor.forceActiveFocus() }
        V9m.Backbtn_cursor { id: backCursor; objectName: "backCursor" }
    }

    // Swallows every press while the buttons are greyed (resolution and aspect ratio).
    MouseArea {
        anchors.fill: parent
        visible: scene.desc.blocking === true
        enabled: scene.isIgnore
    }
}
