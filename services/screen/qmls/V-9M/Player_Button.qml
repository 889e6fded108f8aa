// Control of the players: a picture with its pressed form, a guide picture while it holds the focus, an action on release.
import QtQuick 2.4

Item {
    id: control
    width: 100
    height: 100
    property string picture: ""             // prefix; "N.png" or "P.png" is appended
    property string guide: ""
    property string guideSide: "left"       // left, right, above (centred) or aboveRight (right-aligned)
    property int pictureWidth: 60
    property int pictureHeight: 60
    property bool blocked: false            // touches ignored
    property string letter: "N"
    readonly property bool focused: {
        for (var i = 0; i < children.length; ++i)
            if (children[i].activeFocus)
                return true
        return false
    }
    signal action()

    Image { anchors.centerIn: parent; width: control.pictureWidth; height: control.pictureHeight; source: control.picture + control.letter + ".png" }
    Image {
        source: control.guide
        visible: control.focused && control.guide !== ""
        x: control.guideSide === "left" ? -width : control.guideSide === "right" ? control.width
           : control.guideSide === "above" ? (control.width - width) / 2 : control.width - width
        y: control.guideSide === "above" || control.guideSide === "aboveRight" ? -height : (control.height - height) / 2
    }
    MouseArea {
        anchors.fill: parent
        enabled: !control.blocked
        onPressed: {
            control.letter = "P"
            for (var i = 0; i < control.children.length; ++i)
                if (control.children[i].hasOwnProperty("border"))
                    control.children[i].forceActiveFocus()
        }
        onExited: control.letter = "N"
        onCanceled: control.letter = "N"
        onReleased: {
            if (control.letter !== "P")
                return
            control.letter = "N"
            control.action()
        }
    }
}
