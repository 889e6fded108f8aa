// Constants of the screens: colours (written with red and blue exchanged, as the output shows them) and the message texts.
import QtQuick 2.4

Item {
    readonly property color colorBar: "#ffdc781e"
    readonly property color colorDZoom: "#ffc8b41e"
    readonly property color colorText: "#ff968c8c"
    readonly property color colorRed: "#ff0000ff"

    readonly property string stringInfoName: qsTr("Production Name")
    readonly property string stringInfoSerial: qsTr("Serial Number")
    readonly property string stringInfoVersion: qsTr("Production Version")
    readonly property string stringInfoDate: qsTr("Production Date")

    readonly property string stringNetMac: qsTr("MAC Address")
    readonly property string stringNetIp: qsTr("IP Address")
    readonly property string stringNetMask: qsTr("Net Mask")
    readonly property string stringNetGateway: qsTr("Gateway")
    readonly property string stringNetHost: qsTr("Host Name")
    readonly property string stringNetTitle: qsTr("Network Settings")
    readonly property string stringNetStatic: qsTr("static")
    readonly property string stringNetInet: "inet"

    readonly property string stringMsg01: qsTr("SD card not ready")
    readonly property string stringMsg02: qsTr("SD card full\nVideo recording ending")
    readonly property string stringMsg03: qsTr("SD card/USB memory not ready")
    readonly property string stringMsg04: qsTr("Displaying RGB input image")
    readonly property string stringMsg05: qsTr("Cannot display image")
    readonly property string stringMsg06: qsTr("Multimedia file delete successful")
    readonly property string stringMsg07: qsTr("Multimedia file delete failed")
    readonly property string stringMsg08: qsTr("OK to delete?")
    readonly property string stringMsg09: qsTr("Do you really want to delete?")
    readonly property string stringMsg10: qsTr("Format?")
    readonly property string stringMsg11: qsTr("OK to format?")
    readonly property string stringMsg12: qsTr("Format completed")
    readonly property string stringMsg13: qsTr("Formatting...")
    readonly property string stringMsg14: qsTr("Format failed")
    readonly property string stringMsg15: qsTr("Restart is required to initialize.\nDo you want to initialize?")
    readonly property string stringMsg16: qsTr("Do you really want to initialize?")
    readonly property string stringMsg17: qsTr("Initialize completed")
    readonly property string stringMsg18: qsTr("Initializing...")
    readonly property string stringMsg19: qsTr("Initialize failed")
    readonly property string stringMsg20: qsTr("Functions are limited when in mass storage mode")
}
