// What the device is in (standby, the card lent), kept under /run for the next hub, and the one judgement of
// what the device serves now.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "am_file.h"
#include "am_json.h"
#include "am_log.h"
#include "am_path.h"
#include "settingsFileText.h"

namespace {

constexpr const char* kStandbyKey = "standby";
constexpr const char* kCardLentKey = "card lent";

}  // namespace

bool ClStateMachine::servesNow(eREQUEST_KIND kind) const
{
    return servesRequest(kind, AbstState::currentStateId(), inStandby());
}

void ClStateMachine::setStandby(bool standby)
{
    m_bStandby = standby;
    keepDeviceState();
}

void ClStateMachine::keepDeviceState()
{
    const bool lent = m_pSettingBlock != nullptr && m_pSettingBlock->iMassStorageState == 1;
    const am::json::Json state = {{kStandbyKey, m_bStandby.load()}, {kCardLentKey, lent}};
    const std::string text = am::json::dump(state) + "\n";
    std::lock_guard<std::mutex> lock(m_mtxDeviceState);
    if (text == m_strDeviceState) {
        return;
    }
    // /run is the boot's: the file goes with it. Written whole, so a hub that starts reads it whole.
    if (am::writeWhole(am::devicePath(kDeviceStateFile), text, 0644) != am::eWHOLE_WRITE::DONE) {
        LOG_ERROR("Failed write %s", kDeviceStateFile);
        return;
    }
    m_strDeviceState = text;
    LOG_INFO("device state: %s", am::json::dump(state).c_str());
}

ClStateMachine::stDEVICE_STATE_t ClStateMachine::readDeviceState()
{
    stDEVICE_STATE_t state;
    bool opened = false;
    const std::string text = settings_file::readText(kDeviceStateFile, &opened);
    if (!opened) {
        return state;
    }
    bool parsed = false;
    const am::json::Json document = settings_file::parseText(text, nullptr, &parsed);
    if (!parsed || !document.is_object()) {
        LOG_WARN("%s unreadable: the hub before left nothing it can tell", kDeviceStateFile);
        return state;
    }
    state.known = true;
    state.standby = am::json::boolValue(am::json::member(document, kStandbyKey));
    state.cardLent = am::json::boolValue(am::json::member(document, kCardLentKey));
    return state;
}
