// Top setting menu: system, camera and product information.
import QtQuick 2.4

Setting_Menu {
    id: scene_setting
    background: "images/KDOSD_R0_Background1.png"
    title: "qrc:///Set1_title.png"
    topMenu: true
    backComponent: componentSetting
    rows: [
        { name: "sysbtn", picture: ":/Set1_1", opens: "componentSettingSystem", page: 1 },
        { name: "cambtn", picture: ":/Set1_2", opens: "componentSettingCamera", page: 1 },
        { name: "infobtn", picture: ":/Set1_4", opens: "componentSettingProductInfo", page: 1 }
    ]
}
