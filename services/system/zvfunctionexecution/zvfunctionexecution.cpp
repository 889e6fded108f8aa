// The function library object, its links to the hub and the helpers every operation shares.
#include "zvInternal.h"

#include "factorySettings.h"

#include "settingsFileText.h"

#include <chrono>
#include <cstring>
#include <thread>

std::unique_ptr<ClZuvoFunctionExecution> ClZuvoFunctionExecution::s_pInstance;
std::mutex ClZuvoFunctionExecution::s_mtxLibrary;

namespace {

// A hub without mini machines, states or screen connecter yet.
class ClNoLinks : public AbstFunctionLinks {
public:
    int dispatchMiniEvent(int, int) override { return kMiniEventNotHandled; }
    int dispatchMiniEventByName(const std::string&, int) override { return kMiniEventNotHandled; }
    int getMiniStateByName(const std::string&) override { return 0; }
    int currentStateId() override { return kNoState; }
    int sendToScreen(const stIPCHEADER_t&) override { return -1; }
    int sendToService(const std::string&, int) override { return -1; }
};

ClNoLinks g_noLinks;
std::atomic<AbstFunctionLinks*> g_links{&g_noLinks};
std::atomic<double> g_waitScale{1.0};

}  // namespace

int ClZuvoFunctionExecution::create_instance()
{
    // A second call keeps the existing object and still returns 0. Until the first call,
    // getInstance() returns null.
    if (!s_pInstance) {
        s_pInstance.reset(new ClZuvoFunctionExecution());
    }
    return 0;
}

ClZuvoFunctionExecution* ClZuvoFunctionExecution::getInstance()
{
    return s_pInstance.get();
}

void ClZuvoFunctionExecution::setLinks(AbstFunctionLinks* links)
{
    // Only the pointer is kept, so the object passed in must outlive its use here. Null goes back
    // to g_noLinks, which keeps the dereference in links() valid.
    g_links = links != nullptr ? links : &g_noLinks;
}

AbstFunctionLinks& ClZuvoFunctionExecution::links()
{
    return *g_links.load();
}

void ClZuvoFunctionExecution::setWaitScale(double scale)
{
    g_waitScale = scale;
}

std::string ClZuvoFunctionExecution::formatTwoDigits(unsigned int value)
{
    // Pads but does not cut: 7 gives "07", 12 gives "12" and 123 gives "123".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

namespace zvfe {

AbstFunctionLinks& links()
{
    return ClZuvoFunctionExecution::links();
}

void logResultWords(const unsigned int* uiParam)
{
    LOG_ERROR_RUN("ret code:param1:0x%x, param2:0x%x, param3:0x%x, param4:0x%x", uiParam[0], uiParam[1], uiParam[2],
              uiParam[3]);
}

void writeSetting(const std::string& key, const Json& value)
{
    machine().setCameraSetting(key, value);
    machine().saveCameraSetting();
}

// Saves the setting and then sets the caller's word to the matching code, so that the stored text
// and the numeric word agree.
void repair(const std::string& key, const Json& value, int32_t& word, int32_t code)
{
    writeSetting(key, value);
    word = code;
}

int sendToScreen(int id, const std::string& key, const Json& value)
{
    stIPCHEADER_t message;
    std::memset(&message, 0, sizeof(message));
    message.id = id;
    const std::string text = am::json::dump(Json{{"dest", "screen"}, {"src", "system"}, {key, value}});
    // At most one byte less than the buffer is copied. With the memset above, this leaves a zero
    // byte after the text, and length counts the same bytes without that zero.
    std::memcpy(message.data, text.data(), std::min(text.size(), sizeof(message.data) - 1));
    message.length = static_cast<int32_t>(std::min(text.size(), sizeof(message.data) - 1));
    const int result = links().sendToScreen(message);
    if (result < 0) {
        LOG_ERROR_RUN("Failed sender");
    }
    return result;
}

void waitMs(int ms)
{
    // Scaling in microseconds keeps fractions of a millisecond: 1 ms at scale 0.5 sleeps 500
    // microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000 * g_waitScale.load())));
}

int effectiveResolution()
{
    // States 0 and 9 name no resolution of their own, so the output resolution stands in for them.
    const int resolution = block().iResolutionState;
    return (resolution == 0 || resolution == 9) ? block().iOutputResolution : resolution;
}

namespace {

// One row of the picture use-case table: resolution code to (normal, full preview, full still).
struct stUSECASE_ROW_t {
    int resolution;
    int normal;
    int fullPreview;
    int fullStill;
};

// Fixed resolutions; auto and auto2 look up iOutputResolution in the second table.
const stUSECASE_ROW_t kFixedUsecases[] = {
    {1, 2, 5, 5}, {2, 0, 3, 3}, {3, 7, 7, 7}, {4, 1, 4, 4}, {5, 8, 8, 8},
};
// The -1 is not matched against anything; this row is returned when the search finds none. It is
// the only row whose full preview and full still differ.
const stUSECASE_ROW_t kFixedOther = {-1, 0, 3, 0};
const stUSECASE_ROW_t kOutputUsecases[] = {
    {1, 2, 5, 5}, {2, 0, 3, 3}, {5, 8, 8, 8}, {8, 8, 8, 8},
};
const stUSECASE_ROW_t kOutputOther = {-1, 1, 4, 4};

// State 9 with output resolution 5 gives {5, 8, 8, 8}; with output resolution 4 no row matches and
// kOutputOther is returned. A fixed state ignores the output resolution.
const stUSECASE_ROW_t& usecaseRow()
{
    const int resolution = block().iResolutionState;
    if (resolution == 0 || resolution == 9) {
        for (const auto& row : kOutputUsecases) {
            if (row.resolution == block().iOutputResolution) {
                return row;
            }
        }
        return kOutputOther;
    }
    for (const auto& row : kFixedUsecases) {
        if (row.resolution == resolution) {
            return row;
        }
    }
    return kFixedOther;
}

}  // namespace

int previewUsecase()
{
    const stUSECASE_ROW_t& row = usecaseRow();
    // Fixed state 2 gives 3 when the aspect word is 1, and 0 for any other aspect value.
    return block().iAspectRatioState == 1 ? row.fullPreview : row.normal;
}

int stillCaptureSize()
{
    const stUSECASE_ROW_t& row = usecaseRow();
    return block().iAspectRatioState == 1 ? row.fullStill : row.normal;
}

int codeOf(const stWORDS_t& list, const std::string& word)
{
    // A word's position is its code, so reordering a list changes the codes. The first match wins,
    // and an empty list gives -1.
    for (int i = 0; i < list.count; ++i) {
        if (word == list.words[i]) {
            return i;
        }
    }
    return -1;
}

}  // namespace zvfe

// The flicker from the device's region: 1 for "EU", 2 otherwise. -1 when the profile
// cannot be opened (nothing is then sent or stored).
int ClZuvoFunctionExecution::flickerFromRegion(int* cameraValue)
{
    bool opened = false;
    const am::json::Json destination = settings_file::readProfileDestination(factory_settings::kProfileJson, &opened);
    if (!opened) {
        return -1;
    }
    // A value that is not a string still counts as success, with 2 as the result. *cameraValue is
    // left untouched only on the -1 return above.
    if (!destination.is_string()) {
        LOG_ERROR_RUN("flicker value is out of spec");
        *cameraValue = 2;
        return 0;
    }
    *cameraValue = destination.get<std::string>() == "EU" ? 1 : 2;
    return 0;
}
