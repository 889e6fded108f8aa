// Choice screen of the Anti_Reflection setting.
import QtQuick 2.4
import ".." as Kd85

Kd85.Setting_Choice {
    id: scene_setting_camera_antireflection
    member: "Anti_Reflection"
    backComponent: componentSettingCamera
}
