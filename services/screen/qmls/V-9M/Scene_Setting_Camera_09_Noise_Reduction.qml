// Choice screen of the Noise_Reduction setting.
import QtQuick 2.4
import ".." as Kd85

Kd85.Setting_Choice {
    id: scene_setting_camera_noise_reduction
    member: "Noise_Reduction"
    backComponent: componentSettingCamera
}
