// Product information menu: the camera's information and the licences.
import QtQuick 2.4

Setting_Menu {
    id: scene_setting_productinfo
    title: "qrc:///Set2_P1_title.png"
    backComponent: componentSettingProductInfo
    rows: [
        { name: "info_Camera", picture: ":/Set2_P1_1", opens: "componentSettingProductInfoCamera", page: 1 },
        { name: "info_License", picture: ":/Set2_P1_3", opens: "componentSettingProductInfoLicense", page: 1 }
    ]
}
