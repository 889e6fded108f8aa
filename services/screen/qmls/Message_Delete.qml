// Delete question of the main window: its picture with Yes and No, the No button holding the key focus.
import QtQuick 2.4
import "V-9M"

Message_Overlay {
    id: question
    x: -1
    width: 801
    function focusNo() { noCursor.forceActiveFocus() }
    function backToScene() { if (stackView.currentItem) stackView.currentItem.forceActiveFocus() }
    onVisibleChanged: focusNo()

    Button_Setting3 {
        id: yes
        x: 50
        y: 242
        filePath: question.visible ? "image://image_provider/:/Set3_S2_Initializ_Yes" : ""
        strCmd: "Delete"
        strParam: "Yes"
        Button_Cursor {
            id: yesCursor
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Right) {
                    noCursor.forceActiveFocus()
                } else if (event.key === Qt.Key_Enter) {
                    var second = msg_06.visible
                    yes.deleteaction()
                    if (second)
                        question.backToScene()
                }
            }
        }
    }
    Button_Setting3 {
        id: no
        x: 420
        y: 242
        filePath: question.visible ? "image://image_provider/:/Set3_S2_Initializ_No" : ""
        strCmd: "Delete"
        strParam: "No"
        Button_Cursor {
            id: noCursor
            Keys.onPressed: {
                event.accepted = true
                if (event.key === Qt.Key_Left) {
                    yesCursor.forceActiveFocus()
                } else if (event.key === Qt.Key_Enter) {
                    no.deleteaction()
                    question.backToScene()
                }
            }
        }
    }
}
