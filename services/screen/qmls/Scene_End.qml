// Closing screen: one centred picture, no input.
import QtQuick 2.4

Item {
    width: 800
    height: 480
    Image { anchors.centerIn: parent; source: "image://image_provider/:/qmls/images/KDOSD_R0_end.png" }
}
