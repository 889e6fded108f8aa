// Fuzz target of the function library's setters: every setter that takes numbers, driven with any int32
// values (and any of its words) against the simulated RTOS's default answers. No undefined behaviour: the
// sanitizers end the run on any overflow, and every setter answers 0 or -1.
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "fuzz_root.h"
#include "rtossim_testkit.h"
#include "zuvocamlink.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The hub's other parts as a camera state that has no mini machines.
class ClQuietLinks : public AbstFunctionLinks {
public:
    int dispatchMiniEvent(int, int) override { return 0; }
    int dispatchMiniEventByName(const std::string&, int) override { return 0; }
    int getMiniStateByName(const std::string& name) override { return name == "STATE-AF" ? 1 : 0; }
    int currentStateId() override { return stateId; }
    int sendToScreen(const stIPCHEADER_t&) override { return 0; }
    int sendToService(const std::string&, int) override { return 0; }
    int stateId = 4;
};

ClQuietLinks g_links;

// The input, read as it is consumed; zeros once it ends.
class ClInput {
public:
    ClInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t number()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        }
        int32_t result;
        std::memcpy(&result, &value, sizeof(result));
        return result;
    }
    std::string word(std::initializer_list<const char*> words)
    {
        const uint8_t pick = byte();
        if (pick < words.size()) {
            return *(words.begin() + pick);
        }
        return std::string(1, static_cast<char>(pick));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void check(int result)
{
    if (result != 0 && result != -1) {
        std::abort();
    }
}

}  // namespace

// One sandbox, one simulator and one state machine for the whole run, as the hub has them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    am::testkit::quietStandardOutput();
    static std::unique_ptr<am::testkit::stRTOS_WORLD_t> world = std::make_unique<am::testkit::stRTOS_WORLD_t>();
    if (ClStateMachine::createInstance() != 0 || ClZuvoFunctionExecution::create_instance() != 0) {
        std::abort();
    }
    // A device whose region is chosen, as the setters meet it after the first start.
    ClStateMachine::s_pInstance->markRegionChosen();
    ClZuvoFunctionExecution::setLinks(&g_links);
    ClZuvoFunctionExecution::setWaitScale(0.001);
    return 0;
}

// Input: per call one byte choosing the setter, then its numbers (4 bytes each, little-endian) and words.
// Choice 43 (of the byte modulo 44) sets the stored brightness and playback volume to the next two numbers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClZuvoFunctionExecution& fe = *ClZuvoFunctionExecution::getInstance();
    stAllSettingValue_t& block = *ClStateMachine::s_pInstance->m_pSettingBlock;
    ClInput in(data, size);
    for (int calls = 0; calls < 8 && in.more(); ++calls) {
        const uint8_t which = in.byte();
        switch (which % 44) {
        case 0: check(fe.setAudioSwitching(in.number())); break;
        case 1: check(fe.setPowerSavingMode(in.number())); break;
        case 2: check(fe.setBacklightOffSetting(in.number())); break;
        case 3: check(fe.setLanguage(in.number())); break;
        case 4: check(fe.setRotationAngle(in.number())); break;
        case 5: check(fe.setAutoFocusMode(in.number())); break;
        case 6: check(fe.setWhiteBalanceMode(in.number())); break;
        case 7: check(fe.setImageMode(in.number())); break;
        case 8: check(fe.setSaveDestination(in.number())); break;
        case 9: check(fe.setShutterLimit(in.number())); break;
        case 10: check(fe.setVideoPlaybackRepeatSetting(in.number())); break;
        case 11: check(fe.setAspectRatio(in.number())); break;
        case 12: check(fe.setFlickerMode(in.number())); break;
        case 13: check(fe.setAudioVolume(in.number())); break;
        case 14: {
            const int32_t value = in.number();
            check(fe.setOpeVolume(value, (in.byte() & 1) != 0));
            break;
        }
        case 15: check(fe.setDigitalZoomMode(in.number())); break;
        case 16: check(fe.setNoiseReductionMode((in.byte() & 1) != 0)); break;
        case 17: check(fe.setContourCorrect(in.number())); break;
        case 18: check(fe.setContrast(in.number())); break;
        case 19: check(fe.setHDCP(in.number())); break;
        case 20: check(fe.setAutoPowerOn(in.number())); break;
        case 21: check(fe.setBrightness(in.number())); break;
        case 22: {
            const int32_t x = in.number();
            const int32_t y = in.number();
            const int32_t width = in.number();
            const int32_t height = in.number();
            check(fe.setImageMask(x, y, width, height, in.word({"", "on", "off"})));
            break;
        }
        case 23: check(fe.setVideoPlaybackVolumeSetting(in.word({"up", "down"}))); break;
        case 24: check(fe.setRecordingQuality(in.number())); break;
        case 25: check(fe.setVideoCompressionMethod(in.number())); break;
        case 26: check(fe.setTimeLapse(in.number())); break;
        case 27: check(fe.setRecordMode(in.number())); break;
        case 28: {
            const int32_t value = in.number();
            check(fe.actZoom(value, in.word({"stop", "tele", "wide", "direct", "zoom direct uvc"})));
            break;
        }
        case 29: {
            const int32_t value = in.number();
            check(fe.actFocus(value, in.word({"stop", "far", "near", "direct", "af area", "autofocus mode", "action",
                                               "step", "af area adjustment"})));
            break;
        }
        case 30: check(fe.actFreeze(in.number())); break;
        case 31: check(fe.setMoveFreeze(in.number())); break;
        case 32: check(fe.setRotation(in.number())); break;
        case 33: check(fe.setRotationNonStateUpdate(in.number())); break;
        case 34: check(fe.setRotationHdmiInput(in.number())); break;
        case 35: check(fe.setRotationStill(in.number())); break;
        case 36: check(fe.actSwitchingLED(in.number())); break;
        case 37: check(fe.setAntiReflection(in.number())); break;
        case 38: {
            unsigned int r[4] = {0, 0, 0, 0};
            check(fe.setNdFilter(in.word({"insert", "remove"}), r));
            break;
        }
        case 39: check(fe.setUpdatePlaybackTime(in.number())); break;
        case 40: check(fe.setSwitchInput(in.number())); break;
        case 41: g_links.stateId = in.number(); break;
        case 42: check(fe.setRotationAngle(in.number()) | fe.setRotation(-1)); break;
        default:
            block.iBrightnessState = in.number();
            block.iPlaybackVolume = in.number();
            break;
        }
    }
    ClStateMachine::s_pInstance->m_uiRequest[0] = 0;
    ClStateMachine::s_pInstance->m_uiRequest[1] = 0;
    return 0;
}
