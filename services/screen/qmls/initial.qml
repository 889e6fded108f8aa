// Start-up window: empty and transparent until the first language is applied and the main window replaces it.
import QtQuick 2.4
import QtQuick.Window 2.2

Window {
    width: 800
    height: 480
    color: "transparent"
    visible: true
}
