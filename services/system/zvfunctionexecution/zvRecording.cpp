// Video-recording configuration: encoder, capture size, frame rate, bitrate and GOP from the settings.
#include "zvInternal.h"

using namespace zvfe;

namespace {

// Capture size by resolution; auto and auto2 by the output resolution.
int captureSize()
{
    const int resolution = block().iResolutionState;
    // Settings 0 and 9 name no size of their own, so the resolution initStartUpOutputResolution
    // left in iOutputResolution decides. Setting 9 with output 1 gives size 4, the same as the
    // fixed setting 1.
    if (resolution == 0 || resolution == 9) {
        switch (block().iOutputResolution) {
        case 1: return 4;
        case 2: return 0;
        case 4: return 2;
        case 5:
        case 8: return 5;
        // Output 7, which initStartUpOutputResolution stores for use case 9, ends here and is
        // captured with size 2.
        default: return 2;
        }
    }
    switch (resolution) {
    case 1: return 4;
    case 3: return 3;
    case 4: return 2;
    case 5: return 5;
    // Fixed resolution 2 has no case of its own and gets 0 here, matching output 2 above. Unlisted
    // values get 0 as well.
    default: return 0;
    }
}

// Bits per second by codec, resolution and quality 0..4.
struct stBITRATE_ROW_t {
    // Two resolutions share a row. A row for a single one repeats its number, so the lookup can
    // test both places without a count.
    int resolutions[2];
    unsigned int hevc[5];
    unsigned int h264[5];
};

// The columns follow the order of the words in setRecordingQuality, from "super fine" at 0 to
// "economy" at 4. Moving a column changes what a stored quality means.
const stBITRATE_ROW_t kBitrates[] = {
    {{1, 1}, {4000000, 3000000, 2000000, 1000000, 500000}, {6000000, 5000000, 4000000, 3000000, 2000000}},
    {{2, 6}, {20000000, 17000000, 14000000, 11000000, 8000000}, {22000000, 19000000, 16000000, 13000000, 10000000}},
    {{3, 4}, {8000000, 7000000, 6000000, 5000000, 4000000}, {12000000, 11000000, 10000000, 9000000, 8000000}},
    {{5, 5}, {2000000, 1500000, 1000000, 500000, 200000}, {2000000, 1500000, 1000000, 500000, 200000}},
    {{7, 7}, {500000, 300000, 200000, 100000, 50000}, {500000, 300000, 200000, 100000, 50000}},
};
// The rate for a resolution that no row names, such as 8.
constexpr unsigned int kOtherBitrate = 20000000;

// Resolution 4 with codec 1 and quality 2 finds the row {3, 4} and returns h264[2], which is
// 10000000. The same with codec 0 returns 6000000.
unsigned int bitrate(int codec)
{
    const int resolution = effectiveResolution();
    int quality = block().iVideoRecQualityState;
    // Guards the array index below. The value is replaced for this lookup only; the block keeps
    // what it holds.
    if (quality < 0 || quality > 4) {
        quality = 2;
    }
    for (const auto& row : kBitrates) {
        if (row.resolutions[0] == resolution || row.resolutions[1] == resolution) {
            // Each codec other than 0 reads the h264 column, so a value that was not repaired
            // still yields a rate.
            return codec == 0 ? row.hevc[quality] : row.h264[quality];
        }
    }
    return kOtherBitrate;
}

// The start-up forms repair a codec type other than 0 and 1.
int codecType(bool startUp)
{
    // The repair stores 1 in the block word itself, so the return below and later calls see the
    // corrected codec. Outside start-up the stored value is passed on as it is.
    if (startUp && block().iVideoCompressionTypeState != 0 && block().iVideoCompressionTypeState != 1) {
        repair("compression method", "h264", block().iVideoCompressionTypeState, 1);
    }
    return block().iVideoCompressionTypeState;
}

// Turns all four types off before turning one on, so a codec change never leaves the previous one
// enabled by omission. With codec 1, types 0 to 3 get 0, then type 0 gets 0 again and type 1 gets
// 1. A failed call is logged and the loop goes on.
void captureEnable(unsigned int* r, int codec)
{
    for (unsigned int type = 0; type < 4; ++type) {
        if (camera().setVideoConfVideoCaptureEnable(type, 0, r) < 0) {
            LOG_ERROR_RUN("Failed setVideoConfVideoCaptureEnable");
        }
        LOG_INFO_RUN("force video capture disable");
    }
    for (int type = 0; type < 2; ++type) {
        if (camera().setVideoConfVideoCaptureEnable(static_cast<unsigned int>(type), type == codec ? 1 : 0, r) < 0) {
            LOG_ERROR_RUN("Failed setVideoConfVideoCaptureEnable");
        }
    }
}

void sendCaptureSize(unsigned int* r, int codec, int size)
{
    if (camera().setVideoConfCaptureSize(static_cast<unsigned int>(codec), static_cast<unsigned int>(size), r) < 0) {
        LOG_ERROR_RUN("Failed setVideoConfCaptureSize");
    }
}

void frameRate(unsigned int* r, int codec, bool startUp)
{
    // For inputs other than 0 the function ends here, so neither the frame rate is sent nor the
    // recording mode checked.
    if (block().iSwitchInputState != 0) {
        return;
    }
    if (camera().setVideoConfFrameRate(static_cast<unsigned int>(codec), 1, r) < 0) {
        LOG_ERROR_RUN("Failed setVideoConfFrameRate");
    }
    if (startUp && block().iVideoModeState != 0 && block().iVideoModeState != 1) {
        repair("recording mode", "normal", block().iVideoModeState, 0);
    }
}

void sendBitrate(unsigned int* r, int codec)
{
    const unsigned int rate = bitrate(codec);
    if (camera().setVideoConfBitRate(static_cast<unsigned int>(codec), rate, rate, 0, r) < 0) {
        LOG_ERROR_RUN("Failed setVideoConfBitRate");
    }
}

int hdmiCaptureSize(unsigned int usecase)
{
    // captureSize never returns the 6 used here for the remaining use cases.
    return usecase == 10 ? 2 : usecase == 11 ? 4 : 6;
}

}  // namespace

// The common path of the start-up, update and HDMI forms. The steps log their own failures and the
// next one still runs, so the result is 0 whatever the camera answers.
int ClZuvoFunctionExecution::configureRecording(unsigned int* uiParam, bool startUp, bool hdmi)
{
    captureEnable(uiParam, codecType(startUp));
    if (hdmi) {
        // The use case is read from the state machine at this moment, not from the block. The
        // callee asks for the codec without repair, which is enough because captureEnable above
        // already went through codecType(startUp).
        setStartUpVideoCaptureSizeForHdmi(uiParam, static_cast<unsigned int>(machine().m_iHdmiInputUsecase.load()));
    } else {
        sendCaptureSize(uiParam, codecType(startUp), captureSize());
    }
    frameRate(uiParam, codecType(startUp), startUp);
    sendBitrate(uiParam, codecType(startUp));
    // Uses its own result words, so uiParam keeps those of the earlier calls.
    initStartUpVideoConfGOP();
    return 0;
}

int ClZuvoFunctionExecution::initVideoRecordingSetting()
{
    unsigned int r[4] = {0, 0, 0, 0};
    return configureRecording(r, true, false);
}

int ClZuvoFunctionExecution::updateVideoRecordingSetting(unsigned int* uiParam)
{
    return configureRecording(uiParam, false, false);
}

int ClZuvoFunctionExecution::updateVideoRecordingSettingForHdmi(unsigned int* uiParam)
{
    return configureRecording(uiParam, false, true);
}

// The setStartUp forms pass false to codecType and leave an odd stored codec alone. The
// initStartUp forms further down pass true and may rewrite and save it.
int ClZuvoFunctionExecution::setStartUpVideoCaptureEnable(unsigned int* uiParam)
{
    captureEnable(uiParam, codecType(false));
    return 0;
}

int ClZuvoFunctionExecution::setStartUpVideoCaptureSize(unsigned int* uiParam)
{
    sendCaptureSize(uiParam, codecType(false), captureSize());
    return 0;
}

int ClZuvoFunctionExecution::setStartUpVideoCaptureSizeForHdmi(unsigned int* uiParam,
                                                              eCAMLINK_SET_PREVIEW_CONF_USECASE usecase)
{
    sendCaptureSize(uiParam, codecType(false), hdmiCaptureSize(usecase));
    return 0;
}

int ClZuvoFunctionExecution::setStartUpFrameRate(unsigned int* uiParam)
{
    frameRate(uiParam, codecType(false), false);
    return 0;
}

int ClZuvoFunctionExecution::setStartUpBitrate(unsigned int* uiParam)
{
    sendBitrate(uiParam, codecType(false));
    return 0;
}

int ClZuvoFunctionExecution::initStartUpVideoCaptureEnable()
{
    unsigned int r[4] = {0, 0, 0, 0};
    captureEnable(r, codecType(true));
    return 0;
}

int ClZuvoFunctionExecution::initStartUpVideoCaptureSize()
{
    unsigned int r[4] = {0, 0, 0, 0};
    sendCaptureSize(r, codecType(true), captureSize());
    return 0;
}

int ClZuvoFunctionExecution::initStartUpFrameRate()
{
    unsigned int r[4] = {0, 0, 0, 0};
    frameRate(r, codecType(true), true);
    return 0;
}

int ClZuvoFunctionExecution::initStartUpBitrate()
{
    unsigned int r[4] = {0, 0, 0, 0};
    sendBitrate(r, codecType(true));
    return 0;
}

int ClZuvoFunctionExecution::initStartUpVideoConfGOP()
{
    unsigned int r[4] = {0, 0, 0, 0};
    for (unsigned int type = 0; type < 2; ++type) {
        if (camera().setVideoConfGOP(type, 0, r) < 0) {
            LOG_ERROR_RUN("Failed setVideoConfGOP");
        }
    }
    return 0;
}

int ClZuvoFunctionExecution::runRecordingUpdate()
{
    unsigned int r[4] = {0, 0, 0, 0};
    // Inputs 1 and 2 take the capture size from the HDMI use case instead of the resolution
    // setting. The bitrate still follows effectiveResolution, and frameRate returns early because
    // the input is not 0.
    const int input = block().iSwitchInputState;
    return (input == 1 || input == 2) ? updateVideoRecordingSettingForHdmi(r) : updateVideoRecordingSetting(r);
}

int ClZuvoFunctionExecution::setRecordingQuality(int value)
{
    static const char* const kWords[] = {"super fine", "fine", "standard", "basic", "economy"};
    // The cast turns a negative value into a very large one, so a single comparison covers both
    // ends: -1 becomes 4294967295. The check also guards the index into kWords.
    if (static_cast<unsigned int>(value) > 4) {
        LOG_ERROR_RUN("value forcibly changed 2(satandard)");
        value = 2;
    }
    // Must come before runRecordingUpdate, because bitrate reads the quality from the block and
    // not from an argument.
    block().iVideoRecQualityState = value;
    runRecordingUpdate();
    writeSetting("recording quality", kWords[value]);
    return 0;
}

int ClZuvoFunctionExecution::setVideoCompressionMethod(int value)
{
    // Every value but 0 counts as h264. It is stored first because codecType reads the block
    // during the update.
    block().iVideoCompressionTypeState = value == 0 ? 0 : 1;
    runRecordingUpdate();
    writeSetting("compression method", value == 0 ? "hevc" : "h264");
    return 0;
}

int ClZuvoFunctionExecution::setTimeLapse(int value)
{
    static const char* const kWords[] = {"1min", "10min", "30min", "1hour", "3hour", "6hour"};
    // Unlike setRecordingQuality, an out-of-range value is refused here and nothing changes.
    if (static_cast<unsigned int>(value) > 5) {
        return -1;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // The setting is stored once the camera took the interval.
    if (camera().setTimeLapseVideoConfigurationInterval(static_cast<unsigned int>(value + 6), r) < 0) {
        LOG_ERROR_RUN("Failed setTimeLapseVideoConfigurationInterval");
        logResultWords(r);
        return -1;
    }
    writeSetting("timelapse time", kWords[value]);
    block().iTimelapseState = value;
    runRecordingUpdate();
    return 0;
}

int ClZuvoFunctionExecution::setRecordMode(int value)
{
    // Held through the save and the camera update. std::mutex is not recursive, so nothing called
    // from here may lock s_mtxLibrary again.
    std::lock_guard<std::mutex> lock(s_mtxLibrary);
    if (value != 0 && value != 1) {
        return -1;
    }
    block().iVideoModeState = value;
    writeSetting("recording mode", value == 0 ? "normal" : "lapse");
    runRecordingUpdate();
    return 0;
}
