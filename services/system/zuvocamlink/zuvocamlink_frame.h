// Camera-link frames: the 32-byte request and answer that the hub and the tools exchange with the RTOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef uint8_t UINT8;
typedef uint32_t UINT32;

// ZODO channels of the camera link.
constexpr int ZODO_CH_CAMLINK_RESPONSE = 0;
constexpr int ZODO_CH_CAMLINK_COMMAND = 1;

constexpr UINT32 ZODO_REQUEST_MAGIC = 0x5555AAAAu;
constexpr UINT32 ZODO_RESPONSE_MAGIC = 0x6666BBBBu;
constexpr UINT32 ZODO_CAMLINK_VERSION = 1;

// Bit 31 of the main command marks a query.
constexpr UINT32 CAMLINK_QUERY_BIT = 0x80000000u;

// RTOS memory: the word that must be mapped before every command, the file-path buffer that
// path commands point to, and the four still-image areas (size word, then the file's bytes).
constexpr UINT32 CAMLINK_PROBE_PHYS_ADDR = 0x4FE40028u;
constexpr UINT32 CAMLINK_PATH_PHYS_ADDR = 0x4FE90050u;
constexpr UINT32 CAMLINK_STILL_AREA1_PHYS_ADDR = 0xC733C000u;
constexpr UINT32 CAMLINK_STILL_AREA2_PHYS_ADDR = 0xC9000000u;
constexpr UINT32 CAMLINK_STILL_AREA3_PHYS_ADDR = 0xCA000000u;
constexpr UINT32 CAMLINK_STILL_AREA4_PHYS_ADDR = 0xCB000000u;
// Each still-image area, size word included, as the RTOS lays them out.
constexpr UINT32 CAMLINK_STILL_AREA_SIZE = 0x01000000u;

// Little-endian words on the link, as they lie in memory on the SoC and on this host.
typedef struct stCAMLINK_REQUEST_s {
    UINT32 code;     // ZODO_REQUEST_MAGIC
    UINT32 version;  // 1
    UINT32 cmd_set;  // main command
    UINT32 cmd;      // sub command
    UINT32 param[4];
} stCAMLINK_REQUEST_t;

typedef struct stCAMLINK_RESPONSE_s {
    UINT32 code;     // ZODO_RESPONSE_MAGIC
    UINT32 version;  // 1
    UINT32 cmd_set;  // the request's main command
    UINT32 cmd;      // the request's sub command
    UINT32 result[4];
} stCAMLINK_RESPONSE_t;

static_assert(sizeof(stCAMLINK_REQUEST_t) == 32, "request frame is 32 bytes");
static_assert(sizeof(stCAMLINK_RESPONSE_t) == 32, "answer frame is 32 bytes");
static_assert(offsetof(stCAMLINK_REQUEST_t, param) == 16, "parameters from offset 16");
static_assert(offsetof(stCAMLINK_RESPONSE_t, result) == 16, "results from offset 16");

// The command types of the catalogue: 32-bit values that travel unchanged as parameter words;
// their meanings are the RTOS's.
using eCAMLINK_AEB_CONDITION_EV_STEP = UINT32;
using eCAMLINK_AEB_CONDITION_NUM_OF_SHOOTING = UINT32;
using eCAMLINK_AE_LOCK = UINT32;
using eCAMLINK_AE_METERING = UINT32;
using eCAMLINK_ASPECT = UINT32;
using eCAMLINK_AUDIO_ENABLE = UINT32;
using eCAMLINK_AUDIO_OUTPUT_CHANNEL = UINT32;
using eCAMLINK_CAPTURE_SIZE = UINT32;
using eCAMLINK_CC_MATRIX = UINT32;
using eCAMLINK_CHANGE_MODE = UINT32;
using eCAMLINK_CHANNEL_TYPE = UINT32;
using eCAMLINK_CODEC_MODE = UINT32;
using eCAMLINK_COLOR = UINT32;
using eCAMLINK_DISPLAY_SIZE = UINT32;
using eCAMLINK_EXPOSURE_TIME = UINT32;
using eCAMLINK_FLICKER = UINT32;
using eCAMLINK_FOCUS_MODE = UINT32;
using eCAMLINK_FORMAT_SD_CARD = UINT32;
using eCAMLINK_FREEZE_CH = UINT32;
using eCAMLINK_FREEZE_STATUS = UINT32;
using eCAMLINK_FW_INIT = UINT32;
using eCAMLINK_HDMI_CHANNEL = UINT32;
using eCAMLINK_HDMI_IN_USECASE_480P = UINT32;
using eCAMLINK_IMAGE_TYPE = UINT32;
using eCAMLINK_ISO = UINT32;
using eCAMLINK_MAIN_COMMAND = UINT32;
using eCAMLINK_MASK = UINT32;
using eCAMLINK_MEDIA_SELECT = UINT32;
using eCAMLINK_MIC_SELECTION = UINT32;
using eCAMLINK_MOVIE_PLAY_MEDIA_SELECT = UINT32;
using eCAMLINK_MOVIE_REPEAT = UINT32;
using eCAMLINK_OUTPUT_AREA = UINT32;
using eCAMLINK_PICTURE_MODE = UINT32;
using eCAMLINK_PLAYBACK_CH = UINT32;
using eCAMLINK_PLAYBACK_OPE_STATUS = UINT32;
using eCAMLINK_PLAYBACK_OPE_VIDEO_SPEED_SETTING = UINT32;
using eCAMLINK_QUICK_CAPTURE = UINT32;
using eCAMLINK_RECORDING_QUALITY = UINT32;
using eCAMLINK_RECORD_MODE_SELECT = UINT32;
using eCAMLINK_ROTATE = UINT32;
using eCAMLINK_SAMPLING_RATE = UINT32;
using eCAMLINK_SET_PREVIEW_CONF_OUTPUT_ENABLE = UINT32;
using eCAMLINK_SET_PREVIEW_CONF_SENSOR_TYPE = UINT32;
using eCAMLINK_SET_PREVIEW_CONF_USECASE = UINT32;
using eCAMLINK_SET_PREVIEW_CONF_VIEW_CH = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_BIT_RATE_ALGORITHM = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_CAPTURE_SIZE = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_CODEC_TYPE = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_FRAME_RATE = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_GOP_STRUCT = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_OUTPUT_ENABLE = UINT32;
using eCAMLINK_SET_VIDEO_CAP_CONF_USB_MODE = UINT32;
using eCAMLINK_SHOOTING_CONDITION_FRAME_RATE = UINT32;
using eCAMLINK_SIMPLE_TOOL_IQ_ID = UINT32;
using eCAMLINK_SIMPLE_TOOL_IQ_TYPE = UINT32;
using eCAMLINK_SIMPLE_TOOL_UPDATE = UINT32;
using eCAMLINK_SPOT_PARAMETER = UINT32;
using eCAMLINK_STILL_CAPTURE_MODE_SELECT = UINT32;
using eCAMLINK_STILL_PLAYBACK_MODE_SELECT = UINT32;
using eCAMLINK_STORE_CHANNEL = UINT32;
using eCAMLINK_SUB_COMMAND = UINT32;
using eCAMLINK_SWITCH_RESOLUTION = UINT32;
using eCAMLINK_TIME_LAPSE_IMAGE_CONF_INTERVAL = UINT32;
using eCAMLINK_TIME_LAPSE_VIDEO_CONF_INTERVAL = UINT32;
using eCAMLINK_VIDEO_CHANNEL = UINT32;
using eCAMLINK_WB_PARAM = UINT32;
using eCAMLINK_ZOOM_MODE = UINT32;
using eCAMLINK_ZOOM_MODE1_OPTICAL_ZOOM = UINT32;
using eCAMLINK_ZOOM_MODE2_OPTICAL_ZOOM1 = UINT32;
using eCAMLINK_ZOOM_MODE2_ZOOM_START_STOP = UINT32;
using eCAMLINK_ZUVO_ADJ_BACKFOCUS_PARAM1 = UINT32;
using eCAMLINK_ZUVO_ADJ_BACKFOCUS_PARAM2 = UINT32;
using eCAMLINK_ZUVO_FOCUS_AF_AREA = UINT32;
using eCAMLINK_ZUVO_FOCUS_AF_MODE = UINT32;
using eCAMLINK_ZUVO_FOCUS_DIRECT = UINT32;
using eCAMLINK_ZUVO_FOCUS_FAR_SPEED = UINT32;
using eCAMLINK_ZUVO_FOCUS_NEAR_SPEED = UINT32;
using eCAMLINK_ZUVO_HDCP_SWITCHING = UINT32;
using eCAMLINK_ZUVO_IOEXPANDER_CH = UINT32;
using eCAMLINK_ZUVO_IOEXPANDER_LEVEL = UINT32;
using eCAMLINK_ZUVO_IOEXPANDER_PORT = UINT32;
using eCAMLINK_ZUVO_LIGHTING = UINT32;
using eCAMLINK_ZUVO_ND_FILTER = UINT32;
using eCAMLINK_ZUVO_NOISE_REDUCTION = UINT32;
using eCAMLINK_ZUVO_RGB_INPUT_SWITCHING = UINT32;
using eCAMLINK_ZUVO_SOUND_THROUGHOUT_SETTING = UINT32;
using eCAMLINK_ZUVO_SPEAKER_BUTTON_OPE_SOUND = UINT32;
using eCAMLINK_ZUVO_SPEAKER_MUTE = UINT32;
using eCAMLINK_ZUVO_SPEAKER_VOLUME = UINT32;
using eCAMLINK_ZUVO_ZOOM_DEGITAL_ZOOM = UINT32;
using eCAMLINK_ZUVO_ZOOM_TELE_SPEED = UINT32;
using eCAMLINK_ZUVO_ZOOM_WIDE_SPEED = UINT32;

// How a delivery on the answer channel fares against the request in flight.
enum eCAMLINK_ANSWER_CHECK {
    CAMLINK_ANSWER_VALID,         // the answer to the request; its words are in the record
    CAMLINK_ANSWER_BAD_DELIVERY,  // another handle, not whole (length, total, 32) or continued
    CAMLINK_ANSWER_MISMATCH,      // 32 bytes, but magic, version or echoed commands differ (words in the record)
};

// The answer check every camera-link sender applies to each delivery on its receive handle.
inline eCAMLINK_ANSWER_CHECK checkCamlinkAnswer(bool onReceiveHandle, uintptr_t data, UINT32 length, UINT32 cont,
                                                UINT32 total, UINT32 expectedMain, UINT32 expectedSub,
                                                stCAMLINK_RESPONSE_t& answer)
{
    if (!onReceiveHandle || data == 0 || length != total || length != sizeof(stCAMLINK_RESPONSE_t) || cont == 1) {
        return CAMLINK_ANSWER_BAD_DELIVERY;
    }
    std::memcpy(&answer, reinterpret_cast<const void*>(data), sizeof(answer));
    if (answer.code != ZODO_RESPONSE_MAGIC || answer.version != ZODO_CAMLINK_VERSION ||
        answer.cmd_set != expectedMain || answer.cmd != expectedSub) {
        return CAMLINK_ANSWER_MISMATCH;
    }
    return CAMLINK_ANSWER_VALID;
}

// The 32-byte request of one command.
inline stCAMLINK_REQUEST_t makeCamlinkRequest(UINT32 mainCommand, UINT32 subCommand, const UINT32 param[4])
{
    stCAMLINK_REQUEST_t request = {ZODO_REQUEST_MAGIC, ZODO_CAMLINK_VERSION, mainCommand, subCommand,
                                   {param[0], param[1], param[2], param[3]}};
    return request;
}
