// Members of the choice setting screens: title, command, property, layout and the choices
// (the word, its picture base after "image://image_provider/" and, where it differs, the value stored).
.pragma library

var members = {
    "Resolution": { title: "qrc:///Set3_S2_Resolution_title.png", cmd: "Resolution", property: "state_set2_S1_01",
        layout: "grid", blocking: true, choices: [
            { word: "Auto", picture: ":/Set3_S2_Resolution_1" }, { word: "HD", picture: ":/Set3_S2_Resolution_2" },
            { word: "UHD", picture: ":/Set3_S2_Resolution_3", uhd: true }, { word: "XGA", picture: ":/Set3_S2_Resolution_6" },
            { word: "FHD", picture: ":/Set3_S2_Resolution_5" }] },
    "AspectRatio": { title: "qrc:///Set3_S2_AspectRatio_title.png", cmd: "AspectRatio", property: "state_set2_S1_02",
        layout: "row", blocking: true, choices: [
            { word: "Normal", picture: ":/Set3_S2_AspectRatio_1" }, { word: "Full", picture: ":/Set3_S2_AspectRatio_2" }] },
    "Flicker": { title: "qrc:///FrequencySetting_title.png", cmd: "Flicker", property: "state_set2_S1_03",
        layout: "grid", choices: [
            { word: "50Hz", picture: ":/Set3_S2_Flicker_1" }, { word: "60Hz", picture: ":/Set3_S2_Flicker_2" },
            { word: "OFF", picture: ":/Set3_C2_Dzoom_2" }] },
    "nd_filter": { title: "qrc:///NDFilter_title.png", cmd: "nd_filter", property: "nd_filter",
        layout: "row", choices: [
            { word: "ON", picture: ":/Set3_C2_Dzoom_1", stored: 2 }, { word: "OFF", picture: ":/Set3_C2_Dzoom_2", stored: 3 }] },
    "AudioSwitch": { title: "qrc:///Set3_S2_AudioSwitch_title.png", cmd: "AudioSwitch", property: "state_set2_S1_05",
        layout: "grid", choices: [
            { word: "Built-in", picture: ":/Set3_S2_AudioSwitch4_" }, { word: "Mic", picture: ":/Set3_S2_AudioSwitch_1" },
            { word: "Line", picture: ":/Set3_S2_AudioSwitch5_" }, { word: "AudioOff", picture: ":/Set3_S2_AudioSwitch_3" }] },
    "RecQuality": { title: "qrc:///Set3_S2_RecQuality_title.png", cmd: "RecQuality", property: "state_set2_S1_09",
        layout: "grid", choices: [
            { word: "RecQuality1", picture: ":/Set3_S2_RecQuality_1" }, { word: "RecQuality2", picture: ":/Set3_S2_RecQuality_2" },
            { word: "RecQuality3", picture: ":/Set3_S2_RecQuality_3" }, { word: "RecQuality4", picture: ":/Set3_S2_RecQuality_4" },
            { word: "RecQuality5", picture: ":/Set3_S2_RecQuality_5" }] },
    "RecCompression": { title: "qrc:///Set3_S2_RecCompression_title.png", cmd: "RecCompression", property: "state_set2_S1_10",
        layout: "row", choices: [
            { word: "H264", picture: ":/Set3_S2_RecCompression_1" }, { word: "HEVC", picture: ":/Set3_S2_RecCompression_2" }] },
    "RecMode": { title: "qrc:///Set3_S2_RecMode_title.png", cmd: "RecMode", property: "state_set2_S1_11",
        layout: "row", choices: [
            { word: "NormalRec", picture: ":/Set3_S2_RecMode_1" }, { word: "TimelapseRec", picture: ":/Set3_S2_RecMode_2" }] },
    "TimelapseInterval": { title: "qrc:///Set3_S2_TimelapseInterval_title.png", cmd: "TimelapseInterval",
        property: "state_set2_S1_12", layout: "grid", choices: [
            { word: "01m", picture: ":/Set3_S2_TimelapseInterval_1" }, { word: "10m", picture: ":/Set3_S2_TimelapseInterval_2" },
            { word: "30m", picture: ":/Set3_S2_TimelapseInterval_3" }, { word: "01h", picture: ":/Set3_S2_TimelapseInterval_4" },
            { word: "03h", picture: ":/Set3_S2_TimelapseInterval_5" }, { word: "06h", picture: ":/Set3_S2_TimelapseInterval_6" }] },
    "PowerSaving": { title: "qrc:///Set3_S2_PowerSaving_title.png", cmd: "PowerSaving", property: "state_set2_S1_14",
        layout: "grid", choices: [
            { word: "OFF", picture: ":/Set3_S2_PowerSaving_1" }, { word: "30m", picture: ":/Set3_S2_PowerSaving_2" },
            { word: "01h", picture: ":/Set3_S2_PowerSaving_3" }, { word: "02h", picture: ":/Set3_S2_PowerSaving_4" },
            { word: "03h", picture: ":/Set3_S2_PowerSaving_5" }] },
    "Language": { title: "qrc:///Set3_S2_language_title.png", cmd: "Language", property: "state_set2_S1_15",
        layout: "grid", choices: [
            { word: "J", picture: ":/Set3_S2_language_1" }, { word: "E", picture: ":/Set3_S2_language_2" },
            { word: "D", picture: ":/Set3_S2_language_3" }, { word: "F", picture: ":/Set3_S2_language_4" },
            { word: "Z", picture: ":/Set3_S2_language_6" }] },
    "Rotation": { title: "qrc:///Set3_S2_Rotation_title.png", cmd: "Rotation", property: "state_set2_S1_20",
        layout: "row", choices: [
            { word: "Rotation90", picture: ":/Set3_S2_Rotation_1" }, { word: "Rotation180", picture: ":/Set3_S2_Rotation_2" }] },
    "AutoStart": { title: "qrc:///Set3_S2_AutoStart_title.png", cmd: "AutoStart", property: "state_set2_S1_25",
        layout: "row", choices: [
            { word: "ON", picture: ":/Set3_C2_Dzoom_1" }, { word: "OFF", picture: ":/Set3_C2_Dzoom_2" }] },
    "SaveDestination": { title: "qrc:///Set3_S2_Save_title.png", cmd: "SaveDestination", property: "state_set2_S1_26",
        layout: "row", choices: [
            { word: "SaveSD", picture: ":/Set3_S2_Save_1" }, { word: "SaveUSB", picture: ":/Set3_S2_Save_2" }] },
    "AF": { title: "qrc:///Set3_C2_AF_title.png", cmd: "AF", property: "state_set2_C1_1",
        layout: "row", choices: [
            { word: "Zoom sync", picture: ":/Set3_C2_AF_1", stored: "Zoomsync" },
            { word: "One-push", picture: ":/Set3_C2_AF_2", stored: "Onepush" }] },
    "DZoom": { title: "qrc:///Set3_C2_Dzoom_title.png", cmd: "DZoom", property: "state_set2_C1_2",
        layout: "row", choices: [
            { word: "ON", picture: ":/Set3_C2_Dzoom_1" }, { word: "OFF", picture: ":/Set3_C2_Dzoom_2" }] },
    "WhiteBalance": { title: "qrc:///Set3_C2_WhiteBalance_title.png", cmd: "WhiteBalance", property: "state_set2_C1_3",
        layout: "column", choices: [
            { word: "Auto", picture: ":/Set3_C2_WhiteBalance_1" },
            { word: "One-push", picture: ":/Set3_C2_WhiteBalance_2", stored: "Onepush" },
            { word: "Flourescent", picture: ":/Set3_C2_WhiteBalance_3", stored: "FluorescentLamp" },
            { word: "Indoors", picture: ":/Set3_C2_WhiteBalance_4", stored: "Indoor" },
            { word: "Outdoors", picture: ":/Set3_C2_WhiteBalance_5", stored: "Outdoor" }] },
    "ImageMode": { title: "qrc:///Set3_C2_ImageMode_title.png", cmd: "ImageMode", property: "state_set2_C1_4",
        layout: "column", choices: [
            { word: "Normal", picture: ":/Set3_C2_ImageMode_1" }, { word: "Emphasis", picture: ":/Set3_C2_ImageMode_2" },
            { word: "Color emphasis", picture: ":/Set3_C2_ImageMode_4", stored: "ColorEmphasis" },
            { word: "Black/white", picture: ":/Set3_C2_ImageMode_3", stored: "WB" },
            { word: "DLPPJ", picture: ":/Set3_C2_ImageMode_5" }] },
    "Anti_Reflection": { title: "qrc:///Antireflection_title.png", cmd: "Anti_Reflection",
        property: "state_brightness_antireflection", layout: "column", choices: [
            { word: "ON", picture: ":/Set3_C2_Antireflection1_", stored: true },
            { word: "OFF", picture: ":/Set3_C2_Antireflection2_", stored: false }] },
    "Noise_Reduction": { title: "qrc:///NoiseReduction_title.png", cmd: "Noise_Reduction", property: "state_noise_reduction",
        layout: "column", choices: [
            { word: "ON", picture: ":/Set3_C2_Noise_Reduction_on_", stored: true },
            { word: "OFF", picture: ":/Set3_C2_Noise_Reduction_off_", stored: false }] }
};

// Grid cell of the n-th choice: { col, row, x, y }.
function place(layout, n) {
    if (layout === "row")
        return { col: n, row: 0, x: n === 0 ? 50 : 420, y: 242 };
    if (layout === "column")
        return { col: 0, row: n, x: 0, y: 94 + 74 * n };
    return { col: n % 2, row: Math.floor(n / 2), x: n % 2 === 0 ? 50 : 420, y: 168 + 74 * Math.floor(n / 2) };
}
