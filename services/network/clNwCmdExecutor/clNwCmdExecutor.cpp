// LAN "get" and "status" requests answered at once from the executor's copy of the settings block.
#include "clNwCmdExecutor.h"

#include "clNwCmdExecutorInternal.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <algorithm>

using am::json::Json;
using namespace nw_executor;

namespace {

// Not opened under this path directly: readProfile passes it through am::devicePath first.
const char kProfilePath[] = "/usr/share/setting/profile.json";
const char kMacAddressKey[] = "mac address";

// The request's first key (the smallest in sorted order), "" when it has none.
std::string firstKey(const Json& request)
{
    // The empty test protects begin(), which has no key to give for an empty object. The result
    // names the answer when dispatch has to report an error.
    return request.is_object() && !request.empty() ? request.begin().key() : std::string();
}

}  // namespace

// Builds the two lookup tables once, with this object bound into their callables, and starts in
// the not-ready state. Until setReadySharedMemory(true) is called, known commands are answered
// with an error.
ClNetworkCommandExecutor::ClNetworkCommandExecutor()
{
    m_GetFunctions = makeTable({
        {"resolution", &ClNetworkCommandExecutor::getResolution},
        {"aspect ratio", &ClNetworkCommandExecutor::getAspectRatio},
        {"flicker mode", &ClNetworkCommandExecutor::getFlickerMode},
        {"nd filter", &ClNetworkCommandExecutor::getNdFilter},
        {"usb mode", &ClNetworkCommandExecutor::getUSBMode},
        {"audio switching", &ClNetworkCommandExecutor::getAudioSwitching},
        {"audio volume", &ClNetworkCommandExecutor::getAudioVolume},
        {"sound volume", &ClNetworkCommandExecutor::getSoundVolume},
        {"recording quality", &ClNetworkCommandExecutor::getRecordingQuality},
        {"compression method", &ClNetworkCommandExecutor::getCompressionMethod},
        {"recording mode", &ClNetworkCommandExecutor::getRecordingMode},
        {"timelapse time", &ClNetworkCommandExecutor::getTimeLapseTime},
        {"auto power off", &ClNetworkCommandExecutor::getAutoPowerOff},
        {"datetime", &ClNetworkCommandExecutor::getTimeSetting},
        {"rotation angle", &ClNetworkCommandExecutor::getRotationAngle},
        {"freeze at lcd image", &ClNetworkCommandExecutor::getLCDImageModeAtFreeze},
        {"network setting", &ClNetworkCommandExecutor::getNetworkSetting},
        {"network actual", &ClNetworkCommandExecutor::getNetworkSettingActual},
        {"hostname", &ClNetworkCommandExecutor::getHostName},
        {"auto power on", &ClNetworkCommandExecutor::getAutoPowerOn},
        {"focus", &ClNetworkCommandExecutor::getAutoFocusMode},
        {"digital zoom", &ClNetworkCommandExecutor::getDigitalZoomMode},
        {"white balance", &ClNetworkCommandExecutor::getWhiteBalance},
        {"image mode", &ClNetworkCommandExecutor::getImageMode},
        {"image mask state", &ClNetworkCommandExecutor::getImageMaskState},
        {"image mask", &ClNetworkCommandExecutor::getImageMask},
        {"contour correction", &ClNetworkCommandExecutor::getContourCorrects},
        {"contrast", &ClNetworkCommandExecutor::getContrast},
        {"version", &ClNetworkCommandExecutor::getVersion},
        {"setting menu button", &ClNetworkCommandExecutor::getSettingMenuButton},
        {"lock", &ClNetworkCommandExecutor::getLockSetting},
        {"wol setting", &ClNetworkCommandExecutor::getWolSetting},
    });
    // Separate from the "get" table because a word may stand in both with different functions:
    // "lock" leads to getLockSetting there and to getLockState here.
    m_StatusFunctions = makeTable({
        {"mount", &ClNetworkCommandExecutor::getMountState},
        {"record", &ClNetworkCommandExecutor::getRecordState},
        {"rotation", &ClNetworkCommandExecutor::getRotateState},
        {"brightness", &ClNetworkCommandExecutor::getBrightnessState},
        {"light switch", &ClNetworkCommandExecutor::getLightingState},
        {"freeze", &ClNetworkCommandExecutor::getFreezeState},
        {"antireflection", &ClNetworkCommandExecutor::getAntiRefState},
        {"zoom", &ClNetworkCommandExecutor::getZoomState},
        {"lens", &ClNetworkCommandExecutor::getLensState},
        {"lock", &ClNetworkCommandExecutor::getLockState},
        {"switch input", &ClNetworkCommandExecutor::getSwitchInputState},
    });
    m_ZoomPositionConverter = std::make_unique<clZoomPositionConverter>();
    setNetworkReaders(nullptr);
    m_IsReadySharedMemory = false;
}

ClNetworkCommandExecutor::~ClNetworkCommandExecutor() = default;

// Turns rows of words and member functions into callables. These hold a plain pointer to this
// object, so a table must not be used by a copy or outlive its owner.
std::unordered_map<std::string, ClNetworkCommandExecutor::AnswerFunction> ClNetworkCommandExecutor::makeTable(
    const std::vector<std::pair<const char*, MemberAnswer>>& rows)
{
    std::unordered_map<std::string, AnswerFunction> table;
    for (const auto& [word, function] : rows) {
        // The capture is written function = function because a structured binding cannot be
        // captured directly in C++17. emplace keeps the first row if a word is listed twice.
        table.emplace(word, [this, function = function](Json request) { return (this->*function)(std::move(request)); });
    }
    return table;
}

Json ClNetworkCommandExecutor::getSettings(Json request)
{
    return dispatch(m_GetFunctions, request);
}

Json ClNetworkCommandExecutor::getStatus(Json request)
{
    return dispatch(m_StatusFunctions, request);
}

std::vector<std::string> ClNetworkCommandExecutor::getWords() const
{
    return wordsOf(m_GetFunctions);
}

std::vector<std::string> ClNetworkCommandExecutor::statusWords() const
{
    return wordsOf(m_StatusFunctions);
}

// The map has no defined order, so the words are sorted to give callers the same list each time.
std::vector<std::string> ClNetworkCommandExecutor::wordsOf(const std::unordered_map<std::string, AnswerFunction>& table)
{
    std::vector<std::string> words;
    for (const auto& entry : table) {
        words.push_back(entry.first);
    }
    std::sort(words.begin(), words.end());
    return words;
}

// Finds the function for a request, checks that settings are ready, then calls it. The lookup
// comes first, so an unknown command is reported as not found even before the settings are ready.
Json ClNetworkCommandExecutor::dispatch(const std::unordered_map<std::string, AnswerFunction>& table,
                                        const Json& request)
{
    const AnswerFunction* function = nullptr;
    if (request.is_object()) {
        // The table is searched against the request, not the reverse, so extra keys in the request
        // do no harm. If a request holds several known words, the map's order decides which one is
        // answered.
        for (const auto& [word, entry] : table) {
            if (request.contains(word)) {
                function = &entry;
                break;
            }
        }
    }
    if (function == nullptr) {
        LOG_ERROR_RUN("Not found network command: %s", am::json::dump(request).c_str());
        return am::lan::errorAnswer(firstKey(request), am::lan::LAN_ERROR_NOT_FOUND);
    }
    bool ready = false;
    {
        // The flag is copied inside this small scope so that the mutex is free again before the
        // function runs. Functions that call settings() lock the same std::mutex, and holding it
        // here would block them for good.
        std::lock_guard<std::mutex> lock(m_SettingsMutex);
        ready = m_IsReadySharedMemory;
    }
    if (!ready) {
        LOG_ERROR_RUN("Settings has not ready!");
        return am::lan::errorAnswer(firstKey(request), am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
    }
    return (*function)(request);
}

// Common frame of the answers: the request must be an object whose entry for word is exactly the
// expected string. The form function supplies the value, and failures raised as ClSvcException
// become an error answer under the same word.
Json ClNetworkCommandExecutor::answer(const char* word, const Json& request, const char* expected,
                                      const std::function<Json(const std::string& value)>& form)
{
    try {
        if (!request.is_object()) {
            LOG_ERROR_RUN("%s: %s", kInvalidParameter, am::json::dump(request).c_str());
            NW_ANSWER_FAIL(am::lan::LAN_ERROR_INVALID_PARAMETER);
        }
        const Json& member = am::json::member(request, word);
        if (!member.is_string()) {
            LOG_ERROR_RUN("%s: %s", kInvalidParameter, am::json::dump(member).c_str());
            NW_ANSWER_FAIL(am::lan::LAN_ERROR_INVALID_PARAMETER);
        }
        const std::string& value = member.get_ref<const std::string&>();
        if (value != expected) {
            LOG_ERROR_RUN("%s: %s", kInvalidParameter, value.c_str());
            NW_ANSWER_FAIL(am::lan::LAN_ERROR_INVALID_PARAMETER);
        }
        // form runs inside the try block, so an unknown code found by codeWord also ends as an
        // error answer. The double braces make an object with one entry, not an array.
        return Json{{word, form(value)}};
    } catch (const ClSvcException& e) {
        return am::lan::errorAnswer(word, e.m_iCode);
    }
}

// Replaces the whole block but leaves the ready flag alone. The first block has to be stored
// before setReadySharedMemory(true), or answers would come from a block that was never filled.
void ClNetworkCommandExecutor::setSharedSettings(stAllSettingValue_t settings)
{
    std::lock_guard<std::mutex> lock(m_SettingsMutex);
    m_SharedSettings = settings;
}

void ClNetworkCommandExecutor::setReadySharedMemory(bool ready)
{
    std::lock_guard<std::mutex> lock(m_SettingsMutex);
    m_IsReadySharedMemory = ready;
}

// Returns a copy, so the lock is held just for the copying. Two calls may see different blocks; a
// function that needs fields belonging together should take one copy and read them from it.
stAllSettingValue_t ClNetworkCommandExecutor::settings()
{
    std::lock_guard<std::mutex> lock(m_SettingsMutex);
    return m_SharedSettings;
}

// field.member is a pointer to a member of the block, so one function can read any int32_t setting
// and log it under its name.
int32_t ClNetworkCommandExecutor::readField(const stAllSettingValue_t& block, const stField& field)
{
    const int32_t value = block.*field.member;
    LOG_DEBUG("%s: %d", field.name, value);
    return value;
}

// Gives the raw number under word. The caller chooses the expected string, whereas codeAnswer
// always asks for kGet.
Json ClNetworkCommandExecutor::numberAnswer(const char* word, const Json& request, const char* expected,
                                            const stField& field)
{
    return answer(word, request, expected, [&](const std::string&) { return Json(readField(settings(), field)); });
}

// The reverse of the converter's tables, from code to client word. A code without a row is treated
// as a fault of the device state, not of the request, hence the mechanical error instead of
// invalid parameter.
std::string ClNetworkCommandExecutor::codeWord(int32_t code, const stField& field,
                                               const std::vector<stCodeWord>& codes)
{
    for (const auto& row : codes) {
        if (row.code == code) {
            return row.word;
        }
    }
    LOG_ERROR_RUN("Unknown %s: %d", field.name, code);
    NW_ANSWER_FAIL(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
}

Json ClNetworkCommandExecutor::codeAnswer(const char* word, const Json& request, const stField& field,
                                          const std::vector<stCodeWord>& codes)
{
    // The block is copied once the request has passed its checks, so a refused request costs no
    // copy.
    return answer(word, request, kGet, [&](const std::string&) {
        return Json(codeWord(readField(settings(), field), field, codes));
    });
}

// Any value other than 1 counts as no camera output. This and the two tests below each take their
// own copy of the block, so their results may come from different moments.
bool ClNetworkCommandExecutor::isCameraOutput()
{
    return settings().iCameraOutputState == 1;
}

bool ClNetworkCommandExecutor::isSwitchInputCamera()
{
    return settings().iSwitchInputState == SWITCH_INPUT_CAMERA;
}

bool ClNetworkCommandExecutor::isRecording()
{
    return settings().iRecordState == RECORD_STATE_RECORDING;
}

// A file that cannot be read and text that cannot be parsed both give a null Json, which the
// caller has to test for before looking up a key.
Json ClNetworkCommandExecutor::readProfile()
{
    std::string text;
    if (!am::readSettingsFileJoined(am::devicePath(kProfilePath), &text)) {
        LOG_ERROR_RUN("fstm_Profile.fail()");
        return Json();
    }
    std::string error;
    Json profile = am::json::parse(text, &error);
    // The parser reports bad text through a discarded value and the error string, so that value is
    // replaced by null and does not reach the caller.
    if (profile.is_discarded()) {
        LOG_ERROR_RUN("%s", error.c_str());
        return Json();
    }
    return profile;
}

// An unreadable profile, a missing key and a value that is not a string all give an empty string,
// with the cause in the log. The file is read again on each call, so nothing is cached.
std::string ClNetworkCommandExecutor::getMacAddress()
{
    std::string mac;
    const Json profile = readProfile();
    LOG_DEBUG("Profile json: %s", am::json::dump(profile).c_str());
    if (!profile.is_object()) {
        LOG_ERROR_RUN("Unknown json profile");
        return mac;
    }
    const Json& value = am::json::member(profile, kMacAddressKey);
    if (!value.is_string()) {
        LOG_ERROR_RUN("key not found: %s", kMacAddressKey);
        return mac;
    }
    mac = value.get<std::string>();
    LOG_DEBUG("PROFILE_MACADDRESS: %s", mac.c_str());
    return mac;
}
