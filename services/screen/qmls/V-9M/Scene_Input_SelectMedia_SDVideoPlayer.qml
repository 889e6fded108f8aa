// Movie player: controls over the SD movie the hub plays: position slider, play and pause, +-10/30 s, previous and next, repeat, volume.
import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import zuvo.ScreenMsgProc 1.0
import ".."

FocusScope {
    id: player
    width: 800
    height: 480
    focus: true

    property string playtime: "00:00:00"
    readonly property bool displayControl: ScreenMsgProc.current_menu_state === 1
    property bool isTimerRun: true
    property int fastForardTime: 30
    property int rewindTime: 10
    readonly property string bind: ScreenMsgProc.play_point
    property int xPress: 0
    property bool playing: false
    readonly property string images: "image://image_provider/:/qmls/images/"

    signal thumbnailPageUpdate()
    signal thumbnailFilepathUpdate()

    function two(n) { return (n < 10 ? "0" : "") + n }
    function timeText(s) { return two(Math.floor(s / 3600)) + ":" + two(Math.floor(s % 3600 / 60)) + ":" + two(s % 60) }
    function secondsOf(text) {
        var parts = text.split(":")
        if (parts.length !== 3)
            return 0
        return parseInt(parts[0], 10) * 3600 + parseInt(parts[1], 10) * 60 + parseInt(parts[2], 10) || 0
    }
    function seek(s) { ScreenMsgProc.play_point = timeText(s) }
    function rewind() {
        if (isTimerRun)
            return
        seek(Math.max(slider.value - rewindTime, 0))
        isTimerRun = true
    }
    function fastForward() {
        if (isTimerRun)
            return
        if (slider.value + fastForardTime < ScreenMsgProc.video_length)
            seek(slider.value + fastForardTime)
        isTimerRun = true
    }
    function change(by, guarded) {
        var files = ScreenMsgProc.list_filepath
        if (isTimerRun || files.length <= 1)
            return
        slider.value = 0
        playtime = timeText(0)
        if (guarded)
            isTimerRun = true
        root.indexThumbnail = (root.indexThumbnail + by + files.length) % files.length
        ScreenMsgProc.filepath_play = files[root.indexThumbnail]
        thumbnailPageUpdate()
    }
    function startGuard() {
        isTimerRun = true
        guard.restart()
    }
    function playPause() {
        guard.stop()
        ScreenMsgProc.video_control = playing ? "Pause" : "Play"
        startGuard()
    }
    function repeat() { ScreenMsgProc.video_control = ScreenMsgProc.state_repeat === 1 ? "RepeatOff" : "RepeatOn" }
    function back() {
        thumbnailFilepathUpdate()
        ScreenMsgProc.video_control = "Stop"
        stackView.pop()
    }

    onIsTimerRunChanged: if (isTimerRun) guard.restart()
    Timer { id: guard; interval: 1000; running: true; onTriggered: player.isTimerRun = false }
    onBindChanged: { slider.value = secondsOf(bind); playtime = timeText(slider.value) }

    Component.onCompleted: { ScreenMsgProc.forceUpdateMenuStateOnlyNotify(true); backCursor.forceActiveFocus() }
    Stack.onStatusChanged: backCursor.forceActiveFocus()
    Connections {
        target: ScreenMsgProc
        function onSigMoviePlaybackChanged(iMoviePlaybackState) { player.playing = iMoviePlaybackState === 1 }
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
        // Left, Right, Up, Down, Enter of each control.
        var table = [
            [backCursor, null, null, null, volUpCursor, back],
            [rewindCursor, null, previousCursor, null, null, rewind],
            [previousCursor, rewindCursor, playCursor, null, null, function() { change(-1, true) }],
            [playCursor, previousCursor, nextCursor, null, null, playPause],
            [nextCursor, playCursor, forwardCursor, null, null, function() { change(1, false) }],
            [forwardCursor, nextCursor, repeatCursor, null, null, fastForward],
            [repeatCursor, forwardCursor, hideCursor, null, null, repeat],
            [hideCursor, repeatCursor, null, volDownCursor, null, function() { ScreenMsgProc.updateMenuStateOnlyNotify() }],
            [volUpCursor, null, null, backCursor, volDownCursor, function() { ScreenMsgProc.video_control = "VolUp" }],
            [volDownCursor, null, null, volUpCursor, hideCursor, function() { ScreenMsgProc.video_control = "VolDown" }]
        ]
        var column = { }
        column[Qt.Key_Left] = 1; column[Qt.Key_Right] = 2; column[Qt.Key_Up] = 3; column[Qt.Key_Down] = 4
        for (var i = 0; i < table.length; ++i) {
            if (!table[i][0].activeFocus)
                continue
            if (k === Qt.Key_Enter)
                table[i][5]()
            else if (column[k] !== undefined && table[i][column[k]])
                table[i][column[k]].forceActiveFocus()
            return
        }
    }

    MouseArea {
        anchors.fill: parent
        onPressed: player.xPress = mouse.x
        onReleased: {
            var moved = mouse.x - player.xPress
            if (moved > root.swipeDistance)
                player.change(-1, true)
            else if (moved < -root.swipeDistance)
                player.change(1, false)
            else
                ScreenMsgProc.updateMenuStateOnlyNotify()
        }
    }

    Item {
        anchors.fill: parent
        visible: player.displayControl
        Image { anchors.fill: parent; source: player.images + "KDOSD_R0_Memory_VideoPlay_bg.png" }
        Button_Back {
            id: backButton
            filePath: "image://image_provider/:/qmls/images/KDOSD_R0_Back2"
            component: componentInputSelectMediaSDVideoPlayer
            onButton_pressed: player.thumbnailFilepathUpdate()
            Backbtn_cursor { id: backCursor }
            Image { anchors.right: parent.left; anchors.verticalCenter: parent.verticalCenter; source: "image://image_provider/:/BACK_MENU_STR"; visible: backCursor.activeFocus }
        }
        Slider {
            id: slider
            x: 70; y: 301; width: 660
            minimumValue: 0
            maximumValue: ScreenMsgProc.video_length > 0 ? ScreenMsgProc.video_length : 1
            stepSize: 1
            onValueChanged: if (pressed) player.playtime = player.timeText(value)
            onPressedChanged: {
                if (pressed) {
                    guard.stop()
                } else {
                    player.seek(value)
                    player.startGuard()
                }
            }
            style: SliderStyle {
                groove: Item {
                    implicitWidth: 660; implicitHeight: 12
                    Image { anchors.fill: parent; source: "../images/KDOSD_R0_Memory_V_PlayBar.png" }
                    Rectangle { width: styleData.handlePosition; height: parent.height; radius: 6; color: define.colorBar }
                }
                handle: Image { width: 36; height: 90; source: player.images + "KDOSD_R0_Memory_V_PlayTag_ON.png" }
            }
        }
        Player_Button { x: 204; y: 400; width: 60; height: 60; picture: "image://image_provider/:/Memory_V_R2_"
            guide: "image://image_provider/:/REWIND_STR"; guideSide: "above"; onAction: player.rewind()
            Button_Cursor { id: rewindCursor } }
        Player_Button { x: 288; y: 400; width: 60; height: 60; picture: player.images + "KDOSD_R0_Memory_V_R_"
            guide: "image://image_provider/:/PREVIOUS_STR"; guideSide: "above"; onAction: player.change(-1, true)
            Button_Cursor { id: previousCursor } }
        Player_Button { x: 360; y: 390; width: 80; height: 80; pictureWidth: 80; pictureHeight: 80
            picture: player.images + (player.playing ? "KDOSD_R0_Memory_V_Pause_" : "KDOSD_R0_Memory_V_Play_")
            guide: player.playing ? "image://image_provider/:/PAUSE_STR" : "image://image_provider/:/PLAY_STR"; guideSide: "above"
            onAction: player.playPause()
            Button_Cursor { id: playCursor } }
        Player_Button { x: 452; y: 400; width: 60; height: 60; picture: player.images + "KDOSD_R0_Memory_V_F_"
            guide: "image://image_provider/:/NEXT_STR"; guideSide: "above"; onAction: player.change(1, false)
            Button_Cursor { id: nextCursor } }
        Player_Button { x: 536; y: 400; width: 60; height: 60; picture: "image://image_provider/:/Memory_V_F2_"
            guide: "image://image_provider/:/FAST_FORWARD_STR"; guideSide: "above"; onAction: player.fastForward()
            Button_Cursor { id: forwardCursor } }
        Player_Button { x: 608; y: 400; width: 60; height: 60
            picture: player.images + (ScreenMsgProc.state_repeat === 1 ? "KDOSD_R0_Memory_V_Repeat_" : "KDOSD_R0_Memory_V_NonRepeat_")
            guide: ScreenMsgProc.state_repeat === 1 ? "image://image_provider/:/REPEAT_ON_STR" : "image://image_provider/:/REPEAT_OFF_STR"
            guideSide: "above"; onAction: player.repeat()
            Button_Cursor { id: repeatCursor } }
        Player_Button { x: 715; y: 400; width: 60; height: 60; picture: "image://image_provider/:/Memory_V_MENUoff_"
            guide: "image://image_provider/:/HIDE_MENU_STR.png"; guideSide: "aboveRight"; onAction: ScreenMsgProc.updateMenuStateOnlyNotify()
            Button_Cursor { id: hideCursor } }
        Image { x: 744; y: 153; width: 46; height: 136
            source: ScreenMsgProc.video_playback_vol === 0 ? "image://image_provider/:/Memory_V_Vol_mute_bg.png" : player.images + "KDOSD_R0_Memory_V_Vol_bg.png" }
        Player_Button { x: 727; y: 136; width: 80; height: 80; pictureWidth: 46; pictureHeight: 46
            picture: player.images + "KDOSD_R0_Memory_V_VolUP_"; guide: "image://image_provider/:/VOLUME_UP_STR"
            onAction: ScreenMsgProc.video_control = "VolUp"
            Backbtn_cursor { id: volUpCursor } }
        Player_Button { x: 727; y: 226; width: 80; height: 80; pictureWidth: 46; pictureHeight: 46
            picture: player.images + "KDOSD_R0_Memory_V_VolDOWN_"; guide: "image://image_provider/:/VOLUME_DOWN_STR"
            onAction: ScreenMsgProc.video_control = "VolDown"
            Backbtn_cursor { id: volDownCursor } }
        Text { x: 40; y: 415; color: "white"; font.pixelSize: 30; text: player.playtime }
    }
    MouseArea { anchors.fill: parent; enabled: player.isTimerRun; visible: enabled }
}
